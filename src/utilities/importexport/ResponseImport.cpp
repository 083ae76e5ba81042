/*
 * Turns replies to a questionnaire, from a file or the clipboard text, into records added to a
 * study's data file. ImportResponses sets up a job and gives ImportRecords a callback that loads
 * the source and fills a ResponseRecords for a given codebook. Plain e-mail goes through
 * EmailReader, everything else through ReadResponseEntries. EmailReader must have its codes
 * assigned before it reads; it then takes bracketed answers in the order of the codebook's
 * variables and places them in fixed-width records. Notes and field overflows gather in the same
 * ResponseRecords, and a stop request is looked at throughout.
 */
#include "utilities/importexport/ResponseImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_map>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/DataFileReader.h"

namespace {

const std::string kCrLf2 = std::string(CRLF) + std::string(CRLF);

// An empty marker matches nothing; without that test it would match every line.
bool StartsWith(std::string_view text, std::string_view start) {
    return !start.empty() && text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

// True for an empty text as well, so a record of no width counts as blank.
bool AllBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// Holds the codebook, the settings and the results by reference, so all three must outlive the
// reader. The layout is worked out once from the codebook, and notes and overflows go straight
// into `run_`.
class Reader {
public:
    Reader(const CodebookTables& cb, const ConverterSettings& s, ResponseRecords& run)
        : cb_(cb), s_(s), run_(run), layout_(RecordLayoutOf(cb)) {
        // One place more than there are variables, since they are numbered from 1 and index it
        // directly.
        run_.ExtraWidth.assign(static_cast<size_t>(cb.VarCount) + 1, 0);
    }

    std::string Blank() const {
        return std::string(static_cast<size_t>(std::max(layout_.recordWidth, 0)), ' ');
    }
    void Note(const std::string& text) { run_.Note(text); }
    // Keeps the largest overflow of each variable: in a field of 10, answers of 12 and 15
    // characters leave 5.
    void Excess(int v, int by) {
        int& e = run_.ExtraWidth[static_cast<size_t>(v)];
        e = std::max(e, by);
    }
    int Width(int v) const { return layout_.width[static_cast<size_t>(v)]; }
    int Start(int v) const { return layout_.start[static_cast<size_t>(v)]; }

    // When set, a Stop ends the reading at the next line (what was read is
    // then not used).
    const StopControl* Stop = nullptr;
    // Without a Stop set, the reading is never broken off.
    bool Stopping() const { return Stop && Stop->StopRequested(); }

    const CodebookTables& cb_;
    const ConverterSettings& s_;
    ResponseRecords& run_;
    RecordLayout layout_;
};

// --- Plain-text e-mail replies ------------------------------------------------

class EmailReader : public Reader {
public:
    using Reader::Reader;

    // Per variable: how many bracketed answers, and the codes they stand for.
    bool AssignResponseCodes(int& failedVariable) {
        // Neighbouring variables with the same question form one multiple-response group, and each
        // takes one code from the labels of the first. With labels "1=Red^^2=Blue^^3=Green^^" on
        // the first of three, they stand for 1, 2 and 3. A variable on its own keeps all its codes
        // and expects one bracket for each.
        const int count = cb_.VarCount;
        counts_.assign(static_cast<size_t>(count) + 2, 1);
        codes_.assign(static_cast<size_t>(count) + 2, {});
        auto codesOf = [&](int v) {
            std::vector<std::string> list;
            const std::string& labels = cb_.VarResponses[v];
            size_t pos = 0;
            while (pos < labels.size()) {
                const size_t marker = labels.find("^^", pos);
                if (marker == std::string::npos) break;
                const std::string entry = labels.substr(pos, marker - pos);
                pos = marker + 2;
                const size_t equals = entry.find('=');
                // Labels that begin with a semicolon or have no "=" give no code, so no bracket is
                // expected for them.
                if (entry.empty() || entry[0] == ';' || equals == std::string::npos) continue;
                list.push_back(Trim(entry.substr(0, equals)));
            }
            return list;
        };
        int v = 1;
        while (v <= count) {
            int last = v;
            // An empty question never forms a group; otherwise neighbouring variables without
            // questions would be run together.
            while (last < count && !cb_.VarQuestions[v].empty() &&
                   cb_.VarQuestions[last + 1] == cb_.VarQuestions[v])
                ++last;
            const std::vector<std::string> first = codesOf(v);
            if (last == v) {
                // At least one bracket, so that a variable without labels still takes a written
                // answer.
                counts_[static_cast<size_t>(v)] = std::max<int>(1, static_cast<int>(first.size()));
                codes_[static_cast<size_t>(v)] = first;
            } else {
                for (int m = v; m <= last; ++m) {
                    const size_t k = static_cast<size_t>(m - v);
                    // The group has more variables than the first one has labels. The first
                    // variable left without a code is reported.
                    if (k >= first.size()) {
                        failedVariable = m;
                        return false;
                    }
                    counts_[static_cast<size_t>(m)] = 1;
                    codes_[static_cast<size_t>(m)] = {first[k]};
                }
            }
            v = last + 1;
        }
        return true;
    }

    // Lines before a body start are searched for sender and date; from a body start on, lines
    // supply answers until each variable has its count. A line that breaks a reply off is looked
    // at again by the outer loop, so the reply it may belong to is not lost.
    void Read(const std::vector<std::string>& lines) {
        const std::string& key = s_.EmailBodyStart;
        std::string headerSender, prefixSender, date;
        int reply = 0;
        size_t at = 0;
        bool again = false; // the line at `at - 1` is examined once more
        // ApplyEmailMarkerDefaults gives no default for this key. When it is empty no line
        // matches, and no reply is found.
        auto hasKey = [&](const std::string& l) { return !key.empty() && l.find(key) != std::string::npos; };
        for (;;) {
            if (Stopping()) return;
            std::string line;
            if (again) {
                line = lines[at - 1];
                again = false;
            } else {
                if (at >= lines.size()) return;
                line = lines[at++];
            }
            if (!hasKey(line)) {
                if (StartsWith(line, s_.StartEmailHeader))
                    headerSender = Trim(line.substr(s_.StartEmailHeader.size()));
                if (StartsWith(line, s_.EmailPrefix)) prefixSender = Trim(line.substr(s_.EmailPrefix.size()));
                if (StartsWith(line, s_.EmailDateField)) date = Trim(line.substr(s_.EmailDateField.size()));
                continue;
            }
            // The sender from the header marker is preferred; the one from the prefix line serves
            // when there is none.
            const std::string sender = headerSender.empty() ? prefixSender : headerSender;
            ++reply;
            const std::string head = "E-mail #" + IntegerText(reply) + " From: " + sender;
            std::string record = Blank();
            // Text taken from the lines but not yet used. It lasts through the whole reply, so
            // what follows a closing marker can serve a later answer.
            std::string t;
            bool skipped = false, sourceEnded = false;
            for (int v = 1; v <= cb_.VarCount && !skipped && !sourceEnded; ++v) {
                std::vector<std::string> answers;
                // Sender and date come from the header lines and use up no bracket of the body.
                if (EqualsNoCase(cb_.VarNames[v], s_.EmailVarName)) {
                    answers.push_back(sender);
                } else if (EqualsNoCase(cb_.VarNames[v], "TODAY")) {
                    answers.push_back(date);
                } else {
                    const int k = counts_[static_cast<size_t>(v)];
                    bool needLine = true;
                    // One line can answer several times: with three expected, "[X] [ ] [X]" gives
                    // "X", an empty answer and "X", because another line is fetched only when no
                    // opening marker is left in `t`.
                    while (static_cast<int>(answers.size()) < k) {
                        if (Stopping()) return;
                        if (needLine) {
                            if (at >= lines.size()) {
                                sourceEnded = true;
                                break;
                            }
                            const std::string& next = lines[at++];
                            // A new header or body start before the answers are complete means
                            // brackets are missing. The reply is dropped whole, as later answers
                            // could land in the wrong variables.
                            if (StartsWith(next, s_.StartEmailHeader) || hasKey(next)) {
                                Note(head + " - Error in brackets. E-mail Skipped.");
                                skipped = true;
                                again = true;
                                break;
                            }
                            const std::string cleaned = CleanEmailLine(next);
                            if (cleaned.empty()) continue;
                            t += cleaned;
                        }
                        const size_t open = t.find(s_.StartEmailField);
                        // Without an opening marker the text holds no answer and is thrown away.
                        // The test for an empty marker is needed because an empty text is found at
                        // any position.
                        if (open == std::string::npos || s_.StartEmailField.empty()) {
                            t.clear();
                            needLine = true;
                            continue;
                        }
                        const size_t inside = open + s_.StartEmailField.size();
                        size_t close = t.find(s_.EndEmailField, inside);
                        // An answer may run over several lines; they are joined with nothing
                        // between them until the closing marker appears.
                        while (close == std::string::npos && at < lines.size()) {
                            if (Stopping()) return;
                            // Only the added line (and the end marker's reach
                            // back into the text before it) is looked through.
                            const size_t before = t.size();
                            t += CleanEmailLine(lines[at++]);
                            // With 20 characters before the join and a marker of 3, the search
                            // starts at 18, where a marker split over the join could begin. The
                            // comparison keeps the unsigned subtraction from wrapping, and
                            // `inside` keeps the search behind the opening marker.
                            const size_t reach = s_.EndEmailField.size();
                            close = t.find(s_.EndEmailField,
                                           std::max(inside, before + 1 > reach ? before + 1 - reach : 0));
                        }
                        if (close == std::string::npos) {
                            Note(head + " - Abrupt ending in e-mail file while locating brackets.");
                            sourceEnded = true;
                            break;
                        }
                        const size_t from = open + s_.StartEmailField.size();
                        answers.push_back(Trim(t.substr(from, close - from)));
                        // Removed up to and including the closing marker, so the next search
                        // starts behind this answer.
                        t.erase(0, close + s_.EndEmailField.size());
                        needLine = false;
                    }
                }
                // When the lines run out, the answers found so far are still placed, and the
                // record is kept if it is not blank.
                if (!skipped) PlaceAnswers(record, v, answers, head);
            }
            if (!skipped) {
                if (!AllBlank(record))
                    run_.Records.push_back(record);
                else
                    Note(head + " - Missing all data. E-mail was not added to the data file.");
            }
            // Cleared so that a later reply without header lines is not put down to this sender or
            // date. After a skipped reply they stay, since the line that broke it off may be a
            // body start under the same header.
            if (!skipped) {
                headerSender.clear();
                prefixSender.clear();
                date.clear();
            }
            if (sourceEnded) return;
        }
    }

private:
    void PlaceAnswers(std::string& record, int v, const std::vector<std::string>& answers,
                      const std::string& head) {
        const std::vector<std::string>& codes = codes_[static_cast<size_t>(v)];
        const int w = Width(v);
        const bool special =
            EqualsNoCase(cb_.VarNames[v], s_.EmailVarName) || EqualsNoCase(cb_.VarNames[v], "TODAY");
        // With codes, a bracket is a box to tick: an X in either case writes the code in the same
        // position, and other text is ignored. For codes 1 and 2, answers "" and "X" write 2.
        // Sender and date variables are left out, as their answer is text even when they have
        // labels.
        if (!codes.empty() && !special) {
            for (size_t i = 0; i < answers.size() && i < codes.size(); ++i) {
                if (!EqualsNoCase(answers[i], "X")) continue;
                // A code longer than its field stays inside the field.
                PutAt(record, Start(v), codes[i].substr(0, static_cast<size_t>(w)));
            }
            return;
        }
        // Happens when the lines ran out before this variable's bracket; its field stays blank.
        if (answers.empty()) return;
        std::string answer = answers[0];
        BlankControlCharacters(answer);
        // A leading dollar sign goes before the width is measured, so "$12345" fits a field of 5.
        // A "$" alone is kept.
        if (answer.size() > 1 && answer[0] == '$') answer.erase(0, 1);
        if (static_cast<int>(answer.size()) > w) {
            // The overflow is taken before the answer is shortened: 14 characters in a field of 10
            // record 4.
            Excess(v, static_cast<int>(answer.size()) - w);
            // References written as '?' when that fits, else cut where none breaks.
            const ReferenceFit fit = FitReferencedText(answer, static_cast<size_t>(std::max(w, 0)), true);
            if (fit.questioned != 0)
                Note(head + " - Variable" + Str(v) +
                     " - The response's character references did not fit the "
                     "field width: " +
                     IntegerText(static_cast<int64_t>(fit.questioned)) +
                     (fit.questioned == 1 ? " character that Windows-1252 lacks was"
                                          : " characters that Windows-1252 lacks were") +
                     " written as ?.");
            else
                Note(head + " - Variable" + Str(v) +
                     " - The response was longer than the field width. The response was "
                     "truncated.");
        }
        PutAt(record, Start(v), answer);
    }

    std::vector<int> counts_;
    std::vector<std::vector<std::string>> codes_;
};

} // namespace

// Fills only what is empty, so the user's own markers stay. The bracket search depends on markers
// that are not empty, so this has to run before any reading.
void ApplyEmailMarkerDefaults(ConverterSettings& s) {
    if (s.StartEmailHeader.empty()) s.StartEmailHeader = "Return-Path:";
    if (s.EndEmailHeader.empty()) s.EndEmailHeader = "X-UIDL:";
    if (s.StartEmailField.empty()) s.StartEmailField = "[";
    if (s.EndEmailField.empty()) s.EndEmailField = "]";
    if (s.EmailPrefix.empty()) s.EmailPrefix = "From: ";
    if (s.EmailVarName.empty()) s.EmailVarName = "Email";
    if (s.EmailDateField.empty()) s.EmailDateField = "Date: ";
}

// Quote marks go first, however many and with blanks between: "> > [X]" becomes "[X]". Then
// entities and a few tags are replaced in any case of letters.
std::string CleanEmailLine(std::string line) {
    for (;;) {
        line = Trim(line);
        if (line.empty() || line[0] != '>') break;
        line.erase(0, 1);
    }
    line = Trim(line);
    // The order matters: entities are undone before tags are removed, so "&lt;br&gt;" becomes
    // "<br>" and then nothing. Each replacement is shorter than what it replaces, so the repeated
    // search ends.
    static const std::pair<const char*, const char*> kReplace[] = {
        {"&nbsp;", " "}, {"&amp;", "&"},  {"&gt;", ">"},    {"&lt;", "<"}, {"<div>", ""},
        {"</div>", ""},  {"<x-tab>", ""}, {"</x-tab>", ""}, {"<br>", ""}};
    for (const auto& [find, with] : kReplace) {
        for (;;) {
            // The position is found in an upper-case copy and used in the line itself, which
            // depends on UpperCase keeping the length.
            const size_t at = UpperCase(line).find(UpperCase(find));
            if (at == std::string::npos) break;
            line.replace(at, std::string_view(find).size(), with);
        }
    }
    return line;
}

ResponseReadOptions ResponseOptionsOf(const ConverterSettings& s) {
    ResponseReadOptions o;
    o.StartEmailHeader = s.StartEmailHeader;
    o.EndEmailHeader = s.EndEmailHeader;
    o.EmailDateField = s.EmailDateField;
    o.RespondentIDVarName = s.RespondentIDVarName;
    o.IPAddressVarName = s.IPAddressVarName;
    o.TodayVarName = s.TodayVarName;
    // The two settings below count the other way round: 0 turns each option on.
    o.NoteUnknownFields = s.IgnoreMissingFields == 0;
    o.LabelsToCodes = s.HTML_CGISubstitutionType == 0;
    return o;
}

// The settings are taken by value because the marker defaults are filled into them; the caller's
// own stay as they were.
ConverterOutcome ImportResponses(const ResponseImportRequest& request, ConverterSettings settings,
                                 const WidenQuestion& askWiden, TaskControl& control) {
    // A request marked as both plain text and Internet file is read as an Internet file.
    const bool plain = request.PlainText && !request.InternetFile;
    const std::string sourceTitle = plain ? "E-Mail Import" : "Internet File Import";
    ApplyEmailMarkerDefaults(settings);
    ResponseImportJob job;
    job.CodebookPath = WithExtension(CompleteName(request.Codebook, settings.ProjectPath), ".cod");
    job.DataFilePath = CompleteName(request.Data, settings.ProjectPath);
    job.ProjectPath = settings.ProjectPath;
    job.AppendToData = request.AppendData;
    // The dialog adds what the user chose, as it always has.
    job.ReplaceKnownRespondents = false;
    job.Options = ResponseOptionsOf(settings);
    job.Options.Stop = &control;

    // The source is read once, after the codebook, and kept for a second pass.
    int64_t size = 0;
    // Copied after Stop was set, so the reading can be stopped too.
    ResponseReadOptions readOptions = job.Options;
    readOptions.Progress = [&control, &size](size_t line, size_t count) {
        control.ReportProgress(2 * size + static_cast<int64_t>(static_cast<double>(line) / count * size),
                               3 * size);
    };
    bool loaded = false;
    std::vector<std::string> lines;
    bool missing = false;
    std::string missingPath;
    // Gives ImportRecords the records for one codebook. False means failure, with the reason in
    // `why` or, for a source that could not be read, in `missing`.
    const RecordSource source = [&](const CodebookTables& cb, ResponseRecords& run, std::string& why,
                                    int& flag) {
        if (plain && cb.VarCount > 1000) {
            why = "The codebook has more than 1000 variables.";
            return false;
        }
        if (!loaded) {
            std::string text;
            if (EqualsNoCase(request.External, "Clipboard")) {
                text = request.ClipboardText;
            } else {
                missingPath = CompleteName(request.External, settings.ProjectPath);
                if (!PathExists(missingPath) || !ReadResponseSource(missingPath, text, control)) {
                    missing = true;
                    return false;
                }
            }
            size = static_cast<int64_t>(text.size());
            lines = ResponseLines(text, &control, [&](size_t done, size_t) {
                control.ReportProgress(size + static_cast<int64_t>(done), 3 * size);
            });
            // `loaded` stays false here, so lines from a split that was broken off are never used
            // again.
            if (control.StopRequested()) return true; // the import ends as stopped
            loaded = true;
        }
        if (!plain) {
            run = ReadResponseEntries(cb, readOptions, lines);
            return true;
        }
        // Emptied before the reader is made: a second pass must not add to the first one's
        // records, and the reader's constructor sets up ExtraWidth in this object.
        run = ResponseRecords{};
        EmailReader reader(cb, settings, run);
        reader.Stop = &control;
        int failedVariable = 0;
        if (!reader.AssignResponseCodes(failedVariable)) {
            why = "Run out of value labels creating multiple response variable" + Str(failedVariable) + ".";
            // The number of the variable that got no code goes back beside the text.
            flag = failedVariable;
            return false;
        }
        reader.Read(lines);
        return true;
    };
    const ResponseImportResult r = ImportRecords(job, source, askWiden, control);
    if (r.ErrorFlag != 0) {
        switch (r.Failure) {
        case ResponseImportFailure::Codebook:
            return Failed("Email Import", "Import failed!" + std::string(CRLF) + r.ErrorMessage);
        case ResponseImportFailure::Reader:
            if (missing)
                return Failed(sourceTitle,
                              "Import failed!" + std::string(CRLF) + "File not found: " + missingPath);
            {
                ConverterOutcome o = Failed("E-Mail Import", "Import failed!" + kCrLf2 + r.ErrorMessage);
                // A flag set by the reading takes the place of the one Failed() gave, so the
                // caller can learn which variable was at fault.
                if (r.ReaderFlag != 0) o.ErrorFlag = r.ReaderFlag;
                return o;
            }
        case ResponseImportFailure::Stopped:
            return Failed("Import", "Import failed!" + std::string(CRLF) + r.ErrorMessage);
        default:
            return Failed("Import", "Import failed!" + std::string(CRLF) + r.ErrorMessage);
        }
    }
    ConverterOutcome o = Succeeded("Import", "Import was successful!" + kCrLf2 + IntegerText(r.RecordsAdded) +
                                                 " records were added to the data file.");
    // A log does not make the import a failure: the records were added, and the notes on shortened
    // or skipped answers go into a report.
    if (!r.ImportLog.empty()) {
        o.Message +=
            kCrLf2 + "At least one error was encountered. A description has been saved in the clipboard.";
        o.Report = r.ImportLog;
        o.ReportPath = WriteReportFile(settings.ProjectPath, r.ImportLog);
    }
    o.Records = r.RecordsAdded;
    o.Variables = r.Variables;
    return o;
}
