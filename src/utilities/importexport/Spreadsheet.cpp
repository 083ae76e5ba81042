#include "utilities/importexport/Spreadsheet.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <unordered_map>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/DataFileReader.h"
#include "utilities/importexport/DelimitedText.h"

namespace {

constexpr int kVariablesPerSheet = 250;
constexpr int64_t kMaxRows = 1048576;
constexpr int64_t kProgressEvery = 4096;

// A worksheet column's letters, for any column number: 1 "A", 16384 "XFD".
std::string SheetColumnName(int64_t column) {
    std::string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

// A cell value that a date format shows as a date.
bool IsDateSerial(double value) {
    return value >= 1 && value < 2958466;
}

// A cell's number written as a plain decimal of at most 15 significant
// digits: `text` is then the text it is imported as, without reading it into
// a double and writing it again.
bool PlainFifteenDigits(const std::string& number, std::string& text) {
    text = CanonicalDecimal(number);
    if (text.empty()) return false;
    size_t significant = 0;
    for (const char c : text)
        if (IsDigit(c) && (significant > 0 || c != '0')) ++significant;
    if (significant <= 15) return true;
    text.clear();
    return false;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

ConverterOutcome ExportSpreadsheet(const ConverterRequest& request, const ConverterSettings& settings,
                                   TaskControl& control) {
    PrivateCodebook book(settings.ProjectPath);
    if (!book.Read(CompleteName(request.Codebook, settings.ProjectPath)))
        return Failed("Export", "Export failed!" + std::string(CRLF) + "Unable to read the codebook.");
    const CodebookTables& cb = book.Tables();
    const std::string dataPath = CompleteName(request.Data, settings.ProjectPath);
    const std::string outPath = CompleteName(request.External, settings.ProjectPath);
    DataFileReader reader;
    if (!reader.Open(dataPath)) return Failed("Export", "Export failed!");
    const int count = cb.VarCount;
    for (int i = 1; i <= count; ++i)
        reader.AddField(DataFieldOf(cb, i));

    // The workbook is written into the safe writer's new file, which replaces
    // the target once it is complete and on disk.
    SafeFileWriter out(outPath);
    if (!out.IsOpen()) return Failed("Export", "Export failed!");
    const std::string& temp = out.TemporaryPath();
    std::string tmpdir = FolderOf(outPath);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(temp.c_str(), &options);
    if (!workbook) return Failed("Export", "Export failed!");
    const int sheets = count > 0 ? 1 + (count - 1) / kVariablesPerSheet : 1;
    std::vector<lxw_worksheet*> sheet(static_cast<size_t>(sheets));
    for (int k = 0; k < sheets; ++k)
        sheet[static_cast<size_t>(k)] = workbook_add_worksheet(workbook, nullptr);
    auto fail = [&](std::string message) {
        workbook_close(workbook);
        return Failed("Export", std::move(message));
    };
    auto place = [&](int variable) {
        return std::pair<lxw_worksheet*, lxw_col_t>{
            sheet[static_cast<size_t>((variable - 1) / kVariablesPerSheet)],
            static_cast<lxw_col_t>((variable - 1) % kVariablesPerSheet)};
    };
    const int h = request.Header ? 1 : 0;
    if (request.Header) {
        for (int i = 1; i <= count; ++i) {
            const auto [ws, col] = place(i);
            const std::string text = Cp1252ToUtf8(HeaderText(cb, i, settings.ExportLabeling));
            if (worksheet_write_string(ws, 0, col, text.c_str(), nullptr) != LXW_NO_ERROR)
                return fail("Export failed!");
        }
    }
    int64_t records = 0;
    std::string value;
    while (reader.Next()) {
        ++records;
        const int64_t row = records - 1 + h;
        if (row >= kMaxRows)
            return fail("Export failed!" + std::string(CRLF) +
                        "The data file has more records than a worksheet can hold.");
        for (int i = 1; i <= count; ++i) {
            const std::string_view field = reader.Field(static_cast<size_t>(i - 1));
            const bool numeric = !cb.VarFormats[i].empty() && cb.VarFormats[i][0] == 'N';
            // A text keeps its leading blanks, as the delimited export keeps
            // them; a number and a code to expand lose them.
            value = numeric || request.Expand ? Trim(field) : RTrim(field);
            if (value.empty()) continue;
            const auto [ws, col] = place(i);
            lxw_error e;
            bool labelled = false;
            if (request.Expand) {
                const std::string code = value;
                ChangeToText(cb, i, value);
                labelled = value != code;
            }
            // A number a cell cannot hold to the digit (more than 15
            // significant digits) goes as its text.
            if (numeric && !labelled && IsNotNumeric(value) == 0 &&
                CanonicalDecimal(value) == DecimalText(Val(value), 15)) {
                e = worksheet_write_number(ws, static_cast<lxw_row_t>(row), col, Val(value), nullptr);
            } else {
                // Always a text cell, never a formula, whatever it starts with.
                const std::string text = Cp1252ToUtf8(value);
                e = worksheet_write_string(ws, static_cast<lxw_row_t>(row), col, text.c_str(), nullptr);
            }
            if (e != LXW_NO_ERROR) return fail("Export failed!");
        }
        if (records % kProgressEvery == 0) {
            const DataFileProgress p = reader.Progress();
            control.ReportProgress(static_cast<int64_t>(p.bytesRead), static_cast<int64_t>(p.totalBytes) + 1);
            if (control.StopRequested())
                return fail("Export failed!" + std::string(CRLF) + "The export was stopped.");
        }
    }
    if (reader.Failed()) return fail("Export failed!");
    if (workbook_close(workbook) != LXW_NO_ERROR || !out.Commit()) return Failed("Export", "Export failed!");
    ConverterOutcome o = Succeeded("Export", "Export was successful!");
    o.Records = records;
    o.Variables = count;
    return o;
}

// --- Reading workbooks ------------------------------------------------------

bool ParseCellReference(std::string_view reference, int& column, int64_t& row) {
    size_t i = 0;
    column = 0;
    while (i < reference.size() && reference[i] == '$')
        ++i;
    while (i < reference.size() && IsAsciiLetter(reference[i])) {
        column = column * 26 + (UpperCaseChar(reference[i]) - 'A' + 1);
        if (column > 16384) return false;
        ++i;
    }
    if (i < reference.size() && reference[i] == '$') ++i;
    row = 0;
    const size_t digits = i;
    while (i < reference.size() && IsDigit(reference[i])) {
        row = row * 10 + (reference[i] - '0');
        if (row > kMaxRows) return false;
        ++i;
    }
    return column > 0 && i > digits && i == reference.size() && row > 0;
}

std::string CellNumberText(double value, bool isDate) {
    if (isDate && IsDateSerial(value)) return FormatDate(DateFromSerial(static_cast<int64_t>(value)));
    return DecimalText(value, 15);
}

namespace {

// The unpacked size of a part read whole (the workbook, its relations, the
// styles) and of a part read in pieces (a worksheet, the shared texts): a
// small workbook may unpack to any size, and is refused before it is read.
constexpr zip_uint64_t kMaxWholePart = zip_uint64_t{32} << 20;
constexpr zip_uint64_t kMaxStreamedPart = zip_uint64_t{4} << 30;

// A cell holds at most 32767 characters in the program that makes workbooks
// (and a text field of a study no more); more is no cell's text, and is cut.
constexpr size_t kMaxCellText = 32767;

// The shared texts kept for the cells, each at most kMaxCellText long: a
// workbook whose texts need more memory than this is refused.
constexpr size_t kMaxSharedTexts = size_t{512} << 20;

std::string Mebibytes(zip_uint64_t bytes) {
    return IntegerText(static_cast<int64_t>((bytes + (zip_uint64_t{1} << 20) - 1) >> 20));
}

class Workbook {
public:
    ~Workbook() {
        if (zip_) zip_close(zip_);
    }
    bool Open(const std::string& path) {
        int error = 0;
        zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
        return zip_ != nullptr;
    }
    // A whole part; false when it is missing, unreadable or too large (then
    // with Refusal() set).
    bool ReadEntry(const std::string& name, std::string& out) {
        zip_file_t* f = OpenEntry(name, kMaxWholePart);
        if (!f) return false;
        out.clear();
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<size_t>(n));
            if (out.size() > kMaxWholePart) { // more than its header said
                TooLarge(name, out.size(), kMaxWholePart);
                break;
            }
        }
        zip_fclose(f);
        return n == 0 && refusal_.empty();
    }
    // A part to read in pieces of at most `limit` bytes in all; null when it
    // is missing or larger than that (then with Refusal() set).
    zip_file_t* OpenEntry(const std::string& name, zip_uint64_t limit = kMaxStreamedPart) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip_, name.c_str(), 0, &st) != 0) return nullptr;
        if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > limit) {
            TooLarge(name, st.size, limit);
            return nullptr;
        }
        return zip_fopen(zip_, name.c_str(), 0);
    }
    // What to tell the user when a part was refused for its size; empty
    // otherwise.
    const std::string& Refusal() const { return refusal_; }
    void TooLarge(const std::string& name, zip_uint64_t size, zip_uint64_t limit) {
        refusal_ = "The workbook's part \"" + name + "\" unpacks to " + Mebibytes(size) +
                   " MiB; the import reads such a part up to " + Mebibytes(limit) + " MiB.";
    }

    struct Sheet {
        std::string name;
        std::string entry;
    };
    bool ReadSheets(std::vector<Sheet>& sheets) {
        std::string text;
        if (!ReadEntry("xl/workbook.xml", text)) return false;
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size())) return false;
        std::string rels;
        pugi::xml_document relDoc;
        if (ReadEntry("xl/_rels/workbook.xml.rels", rels)) relDoc.load_buffer(rels.data(), rels.size());
        if (!refusal_.empty()) return false;
        // The last relationship of an id counts.
        std::unordered_map<std::string, std::string> targets;
        for (pugi::xml_node r : relDoc.child("Relationships").children("Relationship"))
            targets[r.attribute("Id").as_string()] = r.attribute("Target").as_string();
        for (pugi::xml_node s : doc.child("workbook").child("sheets").children("sheet")) {
            Sheet sheet;
            sheet.name = s.attribute("name").as_string();
            if (const auto it = targets.find(s.attribute("r:id").as_string()); it != targets.end()) {
                std::string target = it->second;
                if (!target.empty() && target[0] == '/')
                    target.erase(0, 1);
                else
                    target = "xl/" + target;
                sheet.entry = target;
            }
            if (sheet.entry.empty())
                sheet.entry =
                    "xl/worksheets/sheet" + IntegerText(static_cast<int64_t>(sheets.size()) + 1) + ".xml";
            sheets.push_back(std::move(sheet));
        }
        return true;
    }

private:
    zip_t* zip_ = nullptr;
    std::string refusal_;
};

// Excel's escapes of characters XML cannot hold ("_x0009_").
std::string DecodeEscapes(std::string text) {
    size_t p = 0;
    while ((p = text.find("_x", p)) != std::string::npos) {
        if (p + 7 <= text.size() && text[p + 6] == '_') {
            int value = 0;
            bool hex = true;
            for (size_t i = p + 2; i < p + 6; ++i) {
                const int d = HexDigitValue(text[i]);
                if (d < 0) hex = false;
                value = value * 16 + d;
            }
            if (hex && value < 128) {
                text.replace(p, 7, std::string(1, static_cast<char>(value)));
                ++p;
                continue;
            }
        }
        p += 2;
    }
    return text;
}

std::string DecodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        const size_t semi = text.find(';', i);
        if (semi == std::string_view::npos) {
            out.push_back('&');
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (!name.empty() && name[0] == '#') {
            const unsigned long code = name.size() > 1 && (name[1] == 'x' || name[1] == 'X')
                                           ? std::strtoul(std::string(name.substr(2)).c_str(), nullptr, 16)
                                           : std::strtoul(std::string(name.substr(1)).c_str(), nullptr, 10);
            // As UTF-8.
            if (code < 0x80)
                out += static_cast<char>(code);
            else if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
        } else {
            out.append(text.substr(i, semi - i + 1));
        }
        i = semi;
    }
    return out;
}

std::string Attribute(std::string_view tag, std::string_view name) {
    size_t p = 0;
    while ((p = tag.find(name, p)) != std::string_view::npos) {
        const bool start = p > 0 && (tag[p - 1] == ' ' || tag[p - 1] == '\t' || tag[p - 1] == '\n');
        const size_t after = p + name.size();
        if (start && after < tag.size() && tag[after] == '=') {
            const char quote = after + 1 < tag.size() ? tag[after + 1] : '"';
            const size_t end = tag.find(quote, after + 2);
            if (end == std::string_view::npos) return {};
            return std::string(tag.substr(after + 2, end - after - 2));
        }
        p = after;
    }
    return {};
}

// Whether a tag's text is the tag `name` (with or without attributes).
[[gnu::always_inline]] inline bool IsTag(std::string_view t, std::string_view name) {
    return t.size() >= name.size() && t.compare(0, name.size(), name) == 0 &&
           (t.size() == name.size() || t[name.size()] == ' ' || t[name.size()] == '/' ||
            t[name.size()] == '\t' || t[name.size()] == '\n' || t[name.size()] == '\r');
}

// The cells of a worksheet part, or the texts of the shared strings part,
// read in pieces of at most kMaxStreamedPart bytes in all.
class SheetScanner {
public:
    explicit SheetScanner(zip_file_t* file) : file_(file), failed_(file == nullptr) {}
    ~SheetScanner() {
        if (file_) zip_fclose(file_);
    }
    struct Cell {
        int64_t row = 0;
        int column = 0;
        std::string type, style, value, inlineText;
        bool hasValue = false;
        bool cut = false; // its text was longer than a cell's and was cut
    };
    // The part unpacked to more than it may (its header said less).
    bool TooLarge() const { return tooLarge_; }
    uint64_t BytesRead() const { return read_; }

    // Calls visit(cell) for every cell with a value; false on a read error.
    template <typename Visit> bool Scan(Visit visit) {
        Cell cell;
        bool inCell = false, inValue = false, inText = false;
        int64_t row = 0;
        int nextColumn = 1;
        std::string tag, text;
        const auto keep = [&](std::string& into) {
            if (into.size() + text.size() > kMaxCellText) cell.cut = true;
            if (into.size() < kMaxCellText) into.append(text, 0, kMaxCellText - into.size());
        };
        while (NextToken(tag, text)) {
            if (inValue) keep(cell.value);
            if (inText) keep(cell.inlineText);
            if (tag.empty()) continue;
            const std::string_view t = tag;
            auto is = [&](std::string_view n) { return IsTag(t, n); };
            if (is("row")) {
                const std::string r = Attribute(t, "r");
                row = r.empty() ? row + 1 : std::atoll(r.c_str());
                nextColumn = 1;
            } else if (is("c")) {
                cell = Cell{};
                const std::string ref = Attribute(t, "r");
                int64_t refRow = row;
                int column = nextColumn;
                if (!ref.empty() && !ParseCellReference(ref, column, refRow)) column = nextColumn;
                cell.row = refRow;
                cell.column = column;
                nextColumn = column + 1;
                cell.type = Attribute(t, "t");
                cell.style = Attribute(t, "s");
                inCell = t.back() != '/';
            } else if (inCell && is("v")) {
                inValue = t.back() != '/';
                cell.hasValue = true;
            } else if (inCell && t == "/v") {
                inValue = false;
            } else if (inCell && is("t")) {
                inText = t.back() != '/';
                cell.hasValue = true;
            } else if (inCell && t == "/t") {
                inText = false;
            } else if (inCell && t == "/c") {
                inCell = false;
                if (cell.hasValue) visit(cell);
            }
        }
        return !failed_;
    }

    // Calls visit(text, cut) for every shared string in order: its text
    // runs joined (phonetic runs left out), entities decoded, at most
    // kMaxCellText bytes of it kept. False on a read error.
    template <typename Visit> bool ScanSharedStrings(Visit visit) {
        std::string tag, text, item;
        bool inItem = false, inText = false, cut = false;
        int phonetic = 0;
        while (NextToken(tag, text)) {
            if (inText && phonetic == 0) {
                if (item.size() + text.size() > kMaxCellText) cut = true;
                if (item.size() < kMaxCellText) item.append(text, 0, kMaxCellText - item.size());
            }
            if (tag.empty()) continue;
            const std::string_view t = tag;
            auto is = [&](std::string_view n) { return IsTag(t, n); };
            if (is("si")) {
                item.clear();
                cut = false;
                phonetic = 0;
                inItem = t.back() != '/';
                if (!inItem) visit(item, false);
            } else if (inItem && t == "/si") {
                inItem = inText = false;
                visit(DecodeEntities(item), cut);
            } else if (inItem && is("rPh")) {
                if (t.back() != '/') ++phonetic;
            } else if (inItem && t == "/rPh") {
                phonetic = std::max(0, phonetic - 1);
            } else if (inItem && is("t")) {
                inText = t.back() != '/';
            } else if (inItem && t == "/t") {
                inText = false;
            }
        }
        return !failed_;
    }

private:
    // The next tag and the text before it (a long text comes in pieces with
    // an empty tag). Every byte is looked at once, and the buffer holds at
    // most a piece of text or one tag besides the chunk just read.
    bool NextToken(std::string& tag, std::string& text) {
        constexpr size_t kTextPiece = size_t{1} << 20;
        constexpr size_t kMaxTag = size_t{1} << 20;
        tag.clear();
        text.clear();
        for (;;) {
            if (lt_ == std::string::npos) {
                lt_ = buffer_.find('<', scanned_);
                scanned_ = lt_ == std::string::npos ? buffer_.size() : lt_ + 1;
            }
            if (lt_ != std::string::npos) {
                const size_t gt = buffer_.find('>', scanned_);
                if (gt != std::string::npos) {
                    text.assign(buffer_, pos_, lt_ - pos_);
                    tag.assign(buffer_, lt_ + 1, gt - lt_ - 1);
                    pos_ = scanned_ = gt + 1;
                    lt_ = std::string::npos;
                    return true;
                }
                scanned_ = buffer_.size();
                if (buffer_.size() - lt_ > kMaxTag) {
                    failed_ = true; // no tag is that long
                    return false;
                }
            } else if (buffer_.size() - pos_ >= kTextPiece) {
                text.assign(buffer_, pos_);
                pos_ = scanned_ = buffer_.size();
                return true;
            }
            if (eof_) {
                if (pos_ < buffer_.size()) {
                    text.assign(buffer_, pos_);
                    pos_ = scanned_ = buffer_.size();
                    lt_ = std::string::npos;
                    return true;
                }
                return false;
            }
            buffer_.erase(0, pos_);
            scanned_ -= pos_;
            if (lt_ != std::string::npos) lt_ -= pos_;
            pos_ = 0;
            char chunk[1 << 16];
            const zip_int64_t n = failed_ ? -1 : zip_fread(file_, chunk, sizeof chunk);
            if (n < 0) failed_ = true;
            if (n > 0) read_ += static_cast<uint64_t>(n);
            if (read_ > kMaxStreamedPart) failed_ = tooLarge_ = true;
            if (n <= 0 || failed_)
                eof_ = true;
            else
                buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    zip_file_t* file_;
    std::string buffer_;
    size_t pos_ = 0;                // the first byte not yet returned
    size_t scanned_ = 0;            // bytes before it have been searched
    size_t lt_ = std::string::npos; // the '<' of an unfinished tag
    bool eof_ = false;
    bool failed_ = false;
    bool tooLarge_ = false;
    uint64_t read_ = 0; // unpacked bytes read
};

bool IsDateFormat(int id, const std::string& code) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
    if (code.empty()) return false;
    bool quoted = false, bracket = false;
    for (char c : code) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '[')
            bracket = true;
        else if (!quoted && c == ']')
            bracket = false;
        else if (!quoted && !bracket) {
            const char l = LowerCaseChar(c);
            if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> WorkbookSheetNames(const std::string& path) {
    Workbook book;
    std::vector<Workbook::Sheet> sheets;
    std::vector<std::string> names;
    if (!book.Open(path) || !book.ReadSheets(sheets)) return names;
    for (const auto& s : sheets)
        names.push_back(Utf8ToCp1252(s.name));
    return names;
}

ConverterOutcome ImportSpreadsheet(const ConverterRequest& request, const ConverterSettings& settings,
                                   TaskControl& control) {
    const std::string failed = "Import failed!";
    // A workbook that asks for more than the import can take is refused
    // with what it asks for and what the import takes.
    const auto refuse = [&](const std::string& why) {
        return Failed("Import", failed + std::string(CRLF) + why);
    };
    const std::string path = CompleteName(request.External, settings.ProjectPath);
    Workbook book;
    std::vector<Workbook::Sheet> sheets;
    if (!book.Open(path)) return Failed("Import", failed);
    if (!book.ReadSheets(sheets) || sheets.empty())
        return book.Refusal().empty() ? Failed("Import", failed) : refuse(book.Refusal());
    size_t chosen = 0;
    if (sheets.size() > 1) {
        chosen = sheets.size();
        for (size_t i = 0; i < sheets.size(); ++i)
            if (Utf8ToCp1252(sheets[i].name) == request.Table) {
                chosen = i;
                break;
            }
        if (chosen == sheets.size()) {
            ConverterOutcome o;
            o.Title = "Import";
            for (const auto& s : sheets)
                o.TableChoices.push_back(Utf8ToCp1252(s.name));
            return o;
        }
    }

    // The shared texts, read in pieces: however long a text in the part,
    // no more of it is kept than a cell holds.
    std::vector<std::string> shared;
    std::vector<char> sharedCut;
    if (zip_file_t* part = book.OpenEntry("xl/sharedStrings.xml")) {
        SheetScanner texts(part);
        size_t held = 0;
        bool tooMany = false;
        const bool ok = texts.ScanSharedStrings([&](std::string text, bool cut) {
            held += text.size() + sizeof(std::string) + 1;
            if (tooMany || (tooMany = held > kMaxSharedTexts)) return;
            shared.push_back(std::move(text));
            sharedCut.push_back(cut ? 1 : 0);
        });
        if (texts.TooLarge()) {
            book.TooLarge("xl/sharedStrings.xml", texts.BytesRead(), kMaxStreamedPart);
            return refuse(book.Refusal());
        }
        if (!ok) return Failed("Import", failed);
        if (tooMany)
            return refuse("The workbook's shared texts take more than " + Mebibytes(kMaxSharedTexts) +
                          " MiB; the import holds at most that much.");
    }
    if (!book.Refusal().empty()) return refuse(book.Refusal());

    std::vector<char> dateStyle;
    if (std::string text; book.ReadEntry("xl/styles.xml", text)) {
        pugi::xml_document doc;
        if (doc.load_buffer(text.data(), text.size())) {
            pugi::xml_node ss = doc.child("styleSheet");
            // The last format of an id counts.
            std::unordered_map<int, std::string> formats;
            for (pugi::xml_node f : ss.child("numFmts").children("numFmt"))
                formats[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").as_string();
            static const std::string none;
            for (pugi::xml_node xf : ss.child("cellXfs").children("xf")) {
                const int id = xf.attribute("numFmtId").as_int();
                const auto it = formats.find(id);
                dateStyle.push_back(IsDateFormat(id, it == formats.end() ? none : it->second) ? 1 : 0);
            }
        }
    }
    if (!book.Refusal().empty()) return refuse(book.Refusal());

    // The used range: the cells that hold a value (the sheet's own dimension
    // may claim any range).
    const std::string& entry = sheets[chosen].entry;
    int firstColumn = 0, lastColumn = 0;
    int64_t firstRow = 0, lastRow = 0;
    {
        SheetScanner probe(book.OpenEntry(entry));
        if (!book.Refusal().empty()) return refuse(book.Refusal());
        int64_t seen = 0;
        const bool ok = probe.Scan([&](const SheetScanner::Cell& c) {
            ++seen;
            if (firstColumn == 0 || c.column < firstColumn) firstColumn = c.column;
            lastColumn = std::max(lastColumn, c.column);
            if (firstRow == 0 || c.row < firstRow) firstRow = c.row;
            lastRow = std::max(lastRow, c.row);
        });
        if (probe.TooLarge()) {
            book.TooLarge(entry, probe.BytesRead(), kMaxStreamedPart);
            return refuse(book.Refusal());
        }
        if (!ok) return Failed("Import", failed);
        if (seen == 0) return refuse("The worksheet holds no data.");
    }
    if (firstRow < 1 || lastRow > kMaxRows)
        return refuse("The worksheet's cells reach row " + IntegerText(firstRow < 1 ? firstRow : lastRow) +
                      "; a worksheet has rows 1 to " + IntegerText(kMaxRows) + ".");
    if (lastColumn - firstColumn + 1 > kMaxImportColumns)
        return refuse("The worksheet's cells reach from column " + SheetColumnName(firstColumn) +
                      " to column " + SheetColumnName(lastColumn) + ", " +
                      IntegerText(lastColumn - firstColumn + 1) + " columns; a study holds at most " +
                      IntegerText(kMaxImportColumns) + " variables.");

    std::string workError;
    const std::string work = MakeWorkFile(settings.ProjectPath, ".import-", &workError);
    if (work.empty()) return Failed("Import", failed);
    struct RemoveWork {
        std::string path;
        ~RemoveWork() { std::remove(path.c_str()); }
    } removeWork{work};
    SafeFileWriter out;
    if (!out.Open(work, Durability::RenameOnly)) return Failed("Import", failed);
    const int width = lastColumn - firstColumn + 1;
    std::vector<std::string> cells(static_cast<size_t>(width));
    // A text that begins with a blank is quoted, so that the delimited
    // import keeps its blanks.
    std::vector<char> quoted(static_cast<size_t>(width), 0);
    int64_t currentRow = firstRow;
    std::string line;
    bool writeOk = true;
    auto flushRow = [&]() {
        line.clear();
        for (int j = 0; j < width; ++j) {
            if (j > 0) line.push_back('\t');
            const auto at = static_cast<size_t>(j);
            AppendDelimitedField(line, cells[at], '\t', quoted[at] != 0);
            cells[at].clear();
            quoted[at] = 0;
        }
        line += CRLF;
        if (!out.Write(line)) writeOk = false;
    };
    // What became of a value that does not come back as it stands in the
    // workbook, by cell.
    std::string notes;
    int64_t noted = 0;
    constexpr int64_t kMaxNotes = 1000;
    auto note = [&](const SheetScanner::Cell& c, const std::string& what) {
        if (++noted > kMaxNotes) return;
        notes += "Cell " + SheetColumnName(c.column) + IntegerText(c.row) + " - " + what + std::string(CRLF) +
                 std::string(CRLF);
    };
    const std::string cutNote = "The text was longer than " +
                                IntegerText(static_cast<int64_t>(kMaxCellText)) + " characters and was cut.";
    bool stopped = false;
    SheetScanner scanner(book.OpenEntry(entry));
    const bool ok = scanner.Scan([&](const SheetScanner::Cell& c) {
        if (stopped || c.row < firstRow || c.row > lastRow || c.column < firstColumn || c.column > lastColumn)
            return;
        while (currentRow < c.row) {
            flushRow();
            ++currentRow;
            if (currentRow % kProgressEvery == 0) {
                control.ReportProgress(currentRow - firstRow, 2 * (lastRow - firstRow + 1));
                if (control.StopRequested()) stopped = true;
            }
        }
        std::string value;
        if (c.type == "s") {
            char* end = nullptr;
            const unsigned long long index = std::strtoull(c.value.c_str(), &end, 10);
            if (end != c.value.c_str() && index < shared.size()) {
                value = shared[static_cast<size_t>(index)];
                if (sharedCut[static_cast<size_t>(index)]) note(c, cutNote);
            } else {
                note(c, "The cell names shared text " + Trim(c.value) +
                            ", which the workbook does not hold. The field was left empty.");
            }
        } else if (c.type == "inlineStr") {
            value = c.inlineText;
        } else if (c.type == "str" || c.type == "e") {
            value = DecodeEntities(c.value);
        } else if (c.type == "b") {
            value = Trim(c.value) == "1" ? "True" : "False";
        } else if (const std::string number = Trim(c.value); !number.empty()) {
            const size_t style = c.style.empty() ? 0 : static_cast<size_t>(std::atoll(c.style.c_str()));
            const bool date = style < dateStyle.size() && dateStyle[style] != 0;
            char* end = nullptr;
            double v = 0;
            if (!date && PlainFifteenDigits(number, value)) {
                // Already the text the number is written as.
            } else if (v = std::strtod(number.c_str(), &end);
                       end != number.c_str() + number.size() || !std::isfinite(v)) {
                note(c, "The value " + Utf8ToCp1252(number) + " is not a number. The field was left empty.");
            } else {
                value = CellNumberText(v, date);
                if (!(date && IsDateSerial(v)) && std::strtod(value.c_str(), nullptr) != v)
                    note(c, "The number " + number +
                                " has more than 15 significant digits; it was written as " + value + ".");
            }
        }
        if (c.type == "s" || c.type == "inlineStr" || c.type == "str") {
            if (c.type == "inlineStr") value = DecodeEntities(value);
            value = Utf8ToCp1252(DecodeEscapes(value));
            if (settings.FixExcelData != 0)
                for (char& ch : value) {
                    const auto u = static_cast<unsigned char>(ch);
                    if (u < 32 || u > 128) ch = ' ';
                }
            if (!value.empty() && value[0] == ' ') quoted[static_cast<size_t>(c.column - firstColumn)] = 1;
        }
        if (c.cut && c.type != "s") note(c, cutNote);
        cells[static_cast<size_t>(c.column - firstColumn)] = std::move(value);
    });
    if (stopped) return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");
    if (!ok) return Failed("Import", failed);
    while (currentRow <= lastRow) {
        flushRow();
        ++currentRow;
    }
    if (!writeOk || !out.Commit()) return Failed("Import", failed);
    if (noted > kMaxNotes)
        notes += "And " + IntegerText(noted - kMaxNotes) + " more cells like these." + std::string(CRLF) +
                 std::string(CRLF);

    ConverterRequest next = request;
    next.External = work;
    ConverterSettings cp1252 = settings;
    cp1252.Encoding = TextEncoding::Windows1252;
    ConverterOutcome o = ImportDelimited('\t', next, cp1252, control);
    AddReportNotes(o, notes, settings.ProjectPath);
    return o;
}
