#include "utilities/importexport/ResponseImport.h"

#include <unistd.h>

#include <algorithm>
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

bool StartsWith(std::string_view text, std::string_view start) {
    return !start.empty() && text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && EqualsNoCase(text.substr(0, start.size()), start);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return UpperCase(text).find(UpperCase(part)) != std::string::npos;
}

bool AllBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// Web and mail texts may come as UTF-8; the data file holds Windows-1252.
std::string SourceText(const std::string& bytes) {
    bool wide = false, valid = true;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        wide = true;
        const int more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || i + static_cast<size_t>(more) >= bytes.size() + 0) {
            valid = false;
            break;
        }
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) valid = false;
        if (!valid) break;
        i += static_cast<size_t>(more) + 1;
    }
    return wide && valid ? Utf8ToCp1252(bytes) : bytes;
}

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string_view l : SplitLines(text)) {
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.emplace_back(l);
    }
    return lines;
}

struct Layout {
    std::vector<int> start, width;
    std::vector<char> text;
    int recordWidth = 0;
};

Layout LayoutOf(const CodebookTables& cb) {
    Layout l;
    const size_t n = static_cast<size_t>(cb.VarCount) + 1;
    l.start.assign(n, 0);
    l.width.assign(n, 0);
    l.text.assign(n, 0);
    for (int i = 1; i <= cb.VarCount; ++i) {
        l.start[static_cast<size_t>(i)] = cb.VarStartColumns[i];
        l.width[static_cast<size_t>(i)] = FieldWidth(cb.VarFormats[i]);
        l.text[static_cast<size_t>(i)] = !cb.VarFormats[i].empty() && cb.VarFormats[i][0] == 'A';
    }
    if (cb.VarCount > 0)
        l.recordWidth = cb.VarStartColumns[cb.VarCount] + FieldWidth(cb.VarFormats[cb.VarCount]) - 1;
    return l;
}

void PutAt(std::string& record, int start, std::string_view value) {
    if (start < 1) return;
    for (size_t i = 0; i < value.size(); ++i) {
        const size_t at = static_cast<size_t>(start - 1) + i;
        if (at >= record.size()) break;
        record[at] = value[i];
    }
}

// What one run of the import gathers before anything is written.
struct Run {
    std::vector<std::string> records;
    std::string log;
    std::vector<int> extra; // per variable, the most an answer was longer than its field
};

class Reader {
public:
    Reader(const CodebookTables& cb, const ConverterSettings& s, Run& run)
        : cb_(cb), s_(s), run_(run), layout_(LayoutOf(cb)) {
        for (int i = 1; i <= cb.VarCount; ++i)
            names_.emplace(UpperCase(cb.VarNames[i]), i);
    }

    int Find(std::string_view name) const {
        const auto it = names_.find(UpperCase(name));
        return it == names_.end() || name.empty() ? 0 : it->second;
    }
    std::string Blank() const {
        return std::string(static_cast<size_t>(std::max(layout_.recordWidth, 0)), ' ');
    }
    void Note(const std::string& text) { run_.log += text + kCrLf2; }
    void Excess(int v, int by) {
        run_.extra[static_cast<size_t>(v)] = std::max(run_.extra[static_cast<size_t>(v)], by);
    }
    int Width(int v) const { return layout_.width[static_cast<size_t>(v)]; }
    int Start(int v) const { return layout_.start[static_cast<size_t>(v)]; }
    bool IsText(int v) const { return layout_.text[static_cast<size_t>(v)] != 0; }

    const CodebookTables& cb_;
    const ConverterSettings& s_;
    Run& run_;
    Layout layout_;
    std::unordered_map<std::string, int> names_;
};

// --- Response files -----------------------------------------------------------

class ResponseReader : public Reader {
public:
    using Reader::Reader;

    void Read(const std::vector<std::string>& lines) {
        size_t at = 0;
        std::string pending;
        bool hasPending = false;
        std::string ip;
        int entry = 0;
        std::unordered_map<std::string, size_t> ids; // respondent ID -> record
        std::vector<std::string> recordIp;
        auto beginsEntry = [&](const std::string& l) {
            return StartsWith(l, "Orvalis_ID") || StartsWith(l, s_.StartEmailHeader);
        };
        for (;;) {
            std::string date, id;
            std::string line;
            if (hasPending) {
                line = pending;
                hasPending = false;
            } else {
                bool found = false;
                while (at < lines.size()) {
                    line = lines[at++];
                    if (beginsEntry(line)) {
                        found = true;
                        break;
                    }
                }
                if (!found) return;
            }
            if (StartsWith(line, "Orvalis_ID")) ip = Trim(Mid(line, 12));
            ++entry;
            const std::string n = IntegerText(entry);
            bool ended = false;
            while (!ended) {
                if (at >= lines.size()) {
                    Note("E-mail #" + n + " - Abrupt ending in e-mail file. " + s_.EndEmailHeader +
                         "not in the header.");
                    return;
                }
                const std::string& h = lines[at++];
                if (StartsWith(h, "Page_Number:")) continue;
                if (StartsWith(h, s_.EmailDateField)) date = Trim(h.substr(s_.EmailDateField.size()));
                if (StartsWith(h, "Respondent_ID:")) id = Trim(Mid(h, 15));
                if (StartsWith(h, "Date_Time:")) {
                    date = Trim(Mid(h, 11));
                    ended = true;
                }
                if (StartsWith(h, s_.EndEmailHeader)) ended = true;
            }
            if (id.empty()) {
                Note("Entry #" + n + " on " + date + " - IP: " + ip +
                     " - RespondentID field was blank. This entry was skipped. ");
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
                r = it->second;
            } else {
                if (it != ids.end())
                    Note("Entry #" + n + " on " + date + " - IP: " + ip + " - Respondent ID " + id +
                         " was already imported from another IP address. The entry was written as a record "
                         "of its "
                         "own.");
                r = run_.records.size();
                run_.records.push_back(Blank());
                recordIp.push_back(ip);
                ids[id] = r;
                created = true;
            }
            std::string& record = run_.records[r];
            std::string shownDate = date;
            std::string idValue = id, ipValue = ip;
            PutFieldByName(record, s_.RespondentIDVarName, idValue, n, shownDate);
            PutFieldByName(record, s_.IPAddressVarName, ipValue, n, shownDate);
            std::string today = date;
            if (Find(s_.TodayVarName) != 0) {
                PutFieldByName(record, s_.TodayVarName, today, n, shownDate);
                shownDate = today;
            }
            while (at < lines.size()) {
                const std::string& l = lines[at++];
                if (AllBlank(l)) continue;
                if (beginsEntry(l)) {
                    if (StartsWith(l, "Orvalis_ID")) ip = Trim(Mid(l, 12));
                    pending = l;
                    hasPending = true;
                    break;
                }
                if (ContainsNoCase(l, "_PIPE") || ContainsNoCase(l, "_ROTATE") ||
                    ContainsNoCase(l, "DYNAMICSUM_"))
                    continue;
                const std::string whole = Trim(l);
                if (EqualsNoCase(whole, "RETAIN") || EqualsNoCase(whole, "ROTATE") ||
                    EqualsNoCase(whole, "ROTATE_CHECKBOX"))
                    continue;
                const size_t colon = l.find(':');
                const int v = colon == std::string::npos ? 0 : Find(l.substr(0, colon));
                if (v != 0) {
                    Place(record, v, Trim(l.substr(colon + 1)), n, shownDate);
                    continue;
                }
                if (l.find("?@?") != std::string::npos || StartsWith(l, ">") ||
                    StartsWithNoCase(l.substr(0, 6), "BUTTON") ||
                    l.find_first_not_of('-') == std::string::npos)
                    continue;
                if (s_.IgnoreMissingFields == 0)
                    Note("Entry #" + n + " on " + shownDate + " - Field name (" +
                         (colon == std::string::npos ? l : l.substr(0, colon)) +
                         ") not in codebook. This field was skipped. ");
            }
            if (AllBlank(record) && created) {
                run_.records.pop_back();
                recordIp.pop_back();
                ids.erase(id);
            }
        }
    }

    // Only the ID, address and date: left out, with a note.
    bool MissingAllData(std::string& record) {
        std::string copy = record;
        std::string values[3];
        const std::string* names[3] = {&s_.RespondentIDVarName, &s_.IPAddressVarName, &s_.TodayVarName};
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
        Note("ID: " + values[0] + "  IP: " + values[1] + "  Date: " + Mid(d, 5, 2) + "-" + Mid(d, 7, 2) +
             "-" + Mid(d, 3, 2) + " - Missing all data. Not written to data file.");
        return true;
    }

private:
    void PutFieldByName(std::string& record, const std::string& name, std::string& value,
                        const std::string& n, const std::string& date) {
        const int v = Find(name);
        if (v == 0) return;
        if (EqualsNoCase(name, s_.TodayVarName)) value = ConvertMonthNameDate(value);
        BlankControlCharacters(value);
        const int w = Width(v);
        if (static_cast<int>(value.size()) > w) {
            Excess(v, static_cast<int>(value.size()) - w);
            value.resize(static_cast<size_t>(w));
            TooLong(v, value, n, date);
        }
        value.resize(static_cast<size_t>(w), ' ');
        PutAt(record, Start(v), value);
    }

    void TooLong(int v, const std::string& cut, const std::string& n, const std::string& date) {
        Note("Entry #" + n + " on " + date + " - Variable" + Str(v) + " (" + cb_.VarNames[v] +
             ") had a response longer than the field width \"" + cut + "\". The response was truncated.");
    }

    // The code of the label equal to the answer (whole label, any case).
    static bool CodeOfLabel(const std::string& labels, const std::string& answer, std::string& code) {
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

    void Place(std::string& record, int v, std::string answer, const std::string& n,
               const std::string& date) {
        BlankControlCharacters(answer);
        answer = Trim(answer);
        const int w = Width(v);
        if (s_.HTML_CGISubstitutionType == 0 && !answer.empty() && !cb_.VarResponses[v].empty()) {
            std::string code;
            if (!CodeOfLabel(cb_.VarResponses[v], answer, code)) {
                Note("Entry #" + n + " on " + date + " - The response to variable" + Str(v) +
                     " did not have a matching value label. The variable was left blank.");
                return;
            }
            answer = code;
        }
        if (static_cast<int>(answer.size()) > w) {
            Excess(v, static_cast<int>(answer.size()) - w);
            answer.resize(static_cast<size_t>(w));
            TooLong(v, answer, n, date);
        }
        // A cut number is checked like any other: "1,000" cut to "1,0"
        // must not stand in a numeric field.
        if (!IsText(v)) {
            if (!AllBlank(answer)) {
                answer = Trim(answer);
                if (answer.size() > 1 && answer.back() == '-')
                    answer = "-" + answer.substr(0, answer.size() - 1);
                if (!answer.empty() && answer.back() == '%') answer.pop_back();
                if (answer.size() > 1 && answer[0] == '$') answer.erase(0, 1);
                bool bad = false;
                for (size_t i = 0; i < answer.size(); ++i) {
                    const char c = answer[i];
                    if (IsDigit(c) || c == '.' || (i == 0 && (c == '+' || c == '-'))) continue;
                    bad = true;
                }
                if (bad) {
                    Note("Entry #" + n + " on " + date + " - Field name (" + UpperCase(cb_.VarNames[v]) +
                         ") had non-numeric data \"" + answer + "\". This field was left blank.");
                    answer.clear();
                }
            }
            if (static_cast<int>(answer.size()) < w)
                answer.insert(0, static_cast<size_t>(w) - answer.size(), ' ');
        } else {
            answer.resize(static_cast<size_t>(w), ' ');
        }
        PutAt(record, Start(v), answer);
    }
};

// --- Plain-text e-mail replies ------------------------------------------------

class EmailReader : public Reader {
public:
    using Reader::Reader;

    // Per variable: how many bracketed answers, and the codes they stand for.
    bool AssignResponseCodes(int& failedVariable) {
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
                if (entry.empty() || entry[0] == ';' || equals == std::string::npos) continue;
                list.push_back(Trim(entry.substr(0, equals)));
            }
            return list;
        };
        int v = 1;
        while (v <= count) {
            int last = v;
            while (last < count && !cb_.VarQuestions[v].empty() &&
                   cb_.VarQuestions[last + 1] == cb_.VarQuestions[v])
                ++last;
            const std::vector<std::string> first = codesOf(v);
            if (last == v) {
                counts_[static_cast<size_t>(v)] = std::max<int>(1, static_cast<int>(first.size()));
                codes_[static_cast<size_t>(v)] = first;
            } else {
                for (int m = v; m <= last; ++m) {
                    const size_t k = static_cast<size_t>(m - v);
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

    void Read(const std::vector<std::string>& lines) {
        const std::string& key = s_.EmailBodyStart;
        std::string headerSender, prefixSender, date;
        int reply = 0;
        size_t at = 0;
        bool again = false; // the line at `at - 1` is examined once more
        auto hasKey = [&](const std::string& l) { return !key.empty() && l.find(key) != std::string::npos; };
        for (;;) {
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
            const std::string sender = headerSender.empty() ? prefixSender : headerSender;
            ++reply;
            const std::string head = "E-mail #" + IntegerText(reply) + " From: " + sender;
            std::string record = Blank();
            std::string t;
            bool skipped = false, sourceEnded = false;
            for (int v = 1; v <= cb_.VarCount && !skipped && !sourceEnded; ++v) {
                std::vector<std::string> answers;
                if (EqualsNoCase(cb_.VarNames[v], s_.EmailVarName)) {
                    answers.push_back(sender);
                } else if (EqualsNoCase(cb_.VarNames[v], "TODAY")) {
                    answers.push_back(date);
                } else {
                    const int k = counts_[static_cast<size_t>(v)];
                    bool needLine = true;
                    while (static_cast<int>(answers.size()) < k) {
                        if (needLine) {
                            if (at >= lines.size()) {
                                sourceEnded = true;
                                break;
                            }
                            const std::string& next = lines[at++];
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
                        if (open == std::string::npos || s_.StartEmailField.empty()) {
                            t.clear();
                            needLine = true;
                            continue;
                        }
                        size_t close = t.find(s_.EndEmailField, open + s_.StartEmailField.size());
                        while (close == std::string::npos && at < lines.size()) {
                            t += CleanEmailLine(lines[at++]);
                            close = t.find(s_.EndEmailField, open + s_.StartEmailField.size());
                        }
                        if (close == std::string::npos) {
                            Note(head + " - Abrupt ending in e-mail file while locating brackets.");
                            sourceEnded = true;
                            break;
                        }
                        const size_t from = open + s_.StartEmailField.size();
                        answers.push_back(Trim(t.substr(from, close - from)));
                        t.erase(0, close + s_.EndEmailField.size());
                        needLine = false;
                    }
                }
                if (!skipped) PlaceAnswers(record, v, answers, head);
            }
            if (!skipped) {
                if (!AllBlank(record))
                    run_.records.push_back(record);
                else
                    Note(head + " - Missing all data. E-mail was not added to the data file.");
            }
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
        if (!codes.empty() && !special) {
            for (size_t i = 0; i < answers.size() && i < codes.size(); ++i) {
                if (!EqualsNoCase(answers[i], "X")) continue;
                // A code longer than its field stays inside the field.
                PutAt(record, Start(v), codes[i].substr(0, static_cast<size_t>(w)));
            }
            return;
        }
        if (answers.empty()) return;
        std::string answer = answers[0];
        BlankControlCharacters(answer);
        if (answer.size() > 1 && answer[0] == '$') answer.erase(0, 1);
        if (static_cast<int>(answer.size()) > w) {
            Excess(v, static_cast<int>(answer.size()) - w);
            answer.resize(static_cast<size_t>(w));
            Note(head + " - Variable" + Str(v) +
                 " - The response was longer than the field width. The response was "
                 "truncated.");
        }
        PutAt(record, Start(v), answer);
    }

    std::vector<int> counts_;
    std::vector<std::vector<std::string>> codes_;
};

// Copies the records of an existing data file, laid out again when the
// codebook was widened (texts padded on the right, numbers on the left).
bool CopyExisting(const std::string& path, const Layout& from, const Layout& to, SafeFileWriter& out) {
    DataFileReader reader;
    if (!reader.Open(path)) return false;
    const size_t count = from.start.size();
    std::string record;
    while (reader.Next()) {
        const std::string_view old = reader.Record();
        if (from.recordWidth == to.recordWidth) {
            record.assign(old);
        } else {
            record.assign(static_cast<size_t>(std::max(to.recordWidth, 0)), ' ');
            for (size_t v = 1; v < count && v < to.start.size(); ++v) {
                std::string field(CutField(old, DataField{from.start[v], from.width[v]}));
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
    return !reader.Failed();
}

} // namespace

void ApplyEmailMarkerDefaults(ConverterSettings& s) {
    if (s.StartEmailHeader.empty()) s.StartEmailHeader = "Return-Path:";
    if (s.EndEmailHeader.empty()) s.EndEmailHeader = "X-UIDL:";
    if (s.StartEmailField.empty()) s.StartEmailField = "[";
    if (s.EndEmailField.empty()) s.EndEmailField = "]";
    if (s.EmailPrefix.empty()) s.EmailPrefix = "From: ";
    if (s.EmailVarName.empty()) s.EmailVarName = "Email";
    if (s.EmailDateField.empty()) s.EmailDateField = "Date: ";
}

std::string ConvertMonthNameDate(const std::string& text) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 0; m < 12; ++m) {
        const size_t at = text.find(kMonths[m]);
        if (at == std::string::npos) continue;
        const size_t blank = text.find(' ', at);
        if (blank == std::string::npos) return text;
        const size_t comma = text.find(',', blank);
        if (comma == std::string::npos) return text;
        auto number = [&](size_t p) {
            while (p < text.size() && text[p] == ' ')
                ++p;
            int n = 0;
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

std::string CleanEmailLine(std::string line) {
    for (;;) {
        line = Trim(line);
        if (line.empty() || line[0] != '>') break;
        line.erase(0, 1);
    }
    line = Trim(line);
    static const std::pair<const char*, const char*> kReplace[] = {
        {"&nbsp;", " "}, {"&amp;", "&"},  {"&gt;", ">"},    {"&lt;", "<"}, {"<div>", ""},
        {"</div>", ""},  {"<x-tab>", ""}, {"</x-tab>", ""}, {"<br>", ""}};
    for (const auto& [find, with] : kReplace) {
        for (;;) {
            const size_t at = UpperCase(line).find(UpperCase(find));
            if (at == std::string::npos) break;
            line.replace(at, std::string_view(find).size(), with);
        }
    }
    return line;
}

std::string BackupNameFor(const std::string& dataPath, const CivilDate& date) {
    const std::string base = (dataPath.size() > 4 ? dataPath.substr(0, dataPath.size() - 4) : dataPath) +
                             "-Deleted-" + FormatDate(date);
    std::string name = base + ".dat";
    for (int n = 2; PathExists(name); ++n)
        name = base + "-" + IntegerText(n) + ".dat";
    return name;
}

ConverterOutcome ImportResponses(const ResponseImportRequest& request, ConverterSettings settings,
                                 const WidenQuestion& askWiden, TaskControl& control) {
    const bool plain = request.PlainText && !request.InternetFile;
    const std::string sourceTitle = plain ? "E-Mail Import" : "Internet File Import";
    ApplyEmailMarkerDefaults(settings);
    const std::string codebookPath =
        WithExtension(CompleteName(request.Codebook, settings.ProjectPath), ".cod");
    PrivateCodebook book(settings.ProjectPath);
    if (!book.Read(codebookPath))
        return Failed("Email Import", "Import failed!" + std::string(CRLF) + "Unable to read the codebook.");
    CodebookTables& cb = book.Tables();
    if (plain && cb.VarCount > 1000)
        return Failed("E-Mail Import",
                      "Import failed!" + kCrLf2 + "The codebook has more than 1000 variables.");

    std::string source;
    if (EqualsNoCase(request.External, "Clipboard")) {
        source = request.ClipboardText;
    } else {
        const std::string path = CompleteName(request.External, settings.ProjectPath);
        if (!PathExists(path) || !ReadWholeFile(path, source))
            return Failed(sourceTitle, "Import failed!" + std::string(CRLF) + "File not found: " + path);
    }
    const std::vector<std::string> lines = TextLines(SourceText(source));
    const std::string dataPath = CompleteName(request.Data, settings.ProjectPath);
    const bool exists = PathExists(dataPath);
    const bool append = request.AppendData && exists;
    const Layout original = LayoutOf(cb);

    for (;;) {
        Run run;
        run.extra.assign(static_cast<size_t>(cb.VarCount) + 1, 0);
        control.ReportStatus("Reading");
        if (plain) {
            EmailReader reader(cb, settings, run);
            int failedVariable = 0;
            if (!reader.AssignResponseCodes(failedVariable)) {
                ConverterOutcome o =
                    Failed("E-Mail Import", "Import failed!" + kCrLf2 +
                                                "Run out of value labels creating multiple response "
                                                "variable" +
                                                Str(failedVariable) + ".");
                o.ErrorFlag = failedVariable;
                return o;
            }
            reader.Read(lines);
        } else {
            ResponseReader reader(cb, settings, run);
            reader.Read(lines);
            std::vector<std::string> kept;
            for (std::string& r : run.records)
                if (!reader.MissingAllData(r)) kept.push_back(std::move(r));
            run.records = std::move(kept);
        }
        if (control.StopRequested())
            return Failed("Import", "Import failed!" + std::string(CRLF) + "The import was stopped.");

        const bool tooLong = std::any_of(run.extra.begin(), run.extra.end(), [](int e) { return e > 0; });
        if (tooLong && askWiden) {
            const std::string q = "\"";
            const std::string text =
                "At least one response is longer than the field width defined by the codebook." + kCrLf2 +
                "You can MODIFY the codebook to accomodate the data or TRUNCATE the responses." + kCrLf2 +
                "Click " + q + "Yes" + q + " to MODIFY the codebook so all data is imported." + kCrLf2 +
                "Click " + q + "No" + q + " to TRUNCATE the responses to fit the existing codebook.";
            if (askWiden(text)) {
                // Nothing has been written yet: widen the import's own
                // codebook and read the source again.
                int start = 1;
                for (int v = 1; v <= cb.VarCount; ++v) {
                    const int grow = run.extra[static_cast<size_t>(v)];
                    std::string& format = cb.VarFormats[v];
                    if (grow > 0) {
                        const size_t point = format.find('.');
                        format = format.substr(0, 1) + IntegerText(FieldWidth(format) + grow) +
                                 (point == std::string::npos ? "" : format.substr(point));
                    }
                    cb.VarStartColumns[v] = start;
                    start += FieldWidth(format);
                }
                if (!book.Write(codebookPath))
                    return Failed("Import",
                                  "Import failed!" + std::string(CRLF) + "Unable to write the codebook.");
                continue;
            }
        }

        const Layout layout = LayoutOf(cb);
        SafeFileWriter out;
        if (!out.Open(dataPath)) return Failed("Import", "Import failed!");
        if (append && !CopyExisting(dataPath, original, layout, out))
            return Failed("Import", "Import failed!");
        for (std::string& r : run.records) {
            r.resize(static_cast<size_t>(std::max(layout.recordWidth, 0)), ' ');
            r += CRLF;
            if (!out.Write(r)) return Failed("Import", "Import failed!");
        }
        if (exists && !append) {
            // The data file being replaced is kept, under a name no other
            // import uses.
            const std::string backup = BackupNameFor(dataPath, Platform().clock->Now().date);
            if (::link(dataPath.c_str(), backup.c_str()) != 0) {
                std::string contents;
                if (!ReadWholeFile(dataPath, contents) || !ReplaceFile(backup, contents))
                    return Failed("Import", "Import failed!" + std::string(CRLF) +
                                                "Unable to keep a backup of " + dataPath + ".");
            }
        }
        if (!out.Commit()) return Failed("Import", "Import failed!");
        ConverterOutcome o = Succeeded("Import", "Import was successful!" + kCrLf2 +
                                                     IntegerText(static_cast<int64_t>(run.records.size())) +
                                                     " records were added to the data file.");
        if (!run.log.empty()) {
            o.Message +=
                kCrLf2 + "At least one error was encountered. A description has been saved in the clipboard.";
            o.Report = run.log;
            o.ReportPath = WriteReportFile(settings.ProjectPath, run.log);
        }
        o.Records = static_cast<int64_t>(run.records.size());
        o.Variables = cb.VarCount;
        return o;
    }
}
