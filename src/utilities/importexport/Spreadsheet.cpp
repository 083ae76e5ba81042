#include "utilities/importexport/Spreadsheet.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <fcntl.h>
#include <iterator>
#include <string_view>

#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <unordered_map>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/DataFileReader.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/ImportBudget.h"

namespace {

constexpr int kVariablesPerSheet = 250;
constexpr int64_t kMaxRows = 1048576;
constexpr int kMaxSheetColumns = 16384;
constexpr int64_t kProgressEvery = 4096;

// A worksheet column's letters, for any column number: 1 "A", 16384 "XFD".
std::string SheetColumnName(int64_t column) {
    std::string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

// The first day of the workbook's date system: day 0 of the 1904 system is
// 01-01-1904; day 0 of the 1900 system is none (a program that makes
// workbooks shows it as 01-00-1900), its day 1 is 01-01-1900.
double FirstDaySerial(bool date1904) {
    return date1904 ? 0 : 1;
}

// A cell value that a date format shows as a date: from the first day of
// the workbook's date system to 12-31-9999.
bool IsDateSerial(double value, bool date1904) {
    return value >= FirstDaySerial(date1904) && value < (date1904 ? 2957004 : 2958466);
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
            const std::string text = Cp1252KeptToUtf8(HeaderText(cb, i, settings.ExportLabeling));
            if (worksheet_write_string(ws, 0, col, text.c_str(), nullptr) != LXW_NO_ERROR)
                return fail("Export failed!");
        }
    }
    int64_t records = 0;
    std::string value;
    // The sheets the current record wrote a cell on.
    std::vector<char> filled(static_cast<size_t>(sheets), 0);
    while (reader.Next()) {
        ++records;
        const int64_t row = records - 1 + h;
        if (row >= kMaxRows)
            return fail("Export failed!" + std::string(CRLF) +
                        "The data file has more records than a worksheet can hold.");
        std::fill(filled.begin(), filled.end(), 0);
        for (int i = 1; i <= count; ++i) {
            const std::string_view field = reader.Field(static_cast<size_t>(i - 1));
            const bool numeric = !cb.VarFormats[i].empty() && cb.VarFormats[i][0] == 'N';
            // A text keeps its leading blanks, as the delimited export keeps
            // them; a number and a code to expand lose them.
            value = numeric || request.Expand ? Trim(field) : RTrim(field);
            if (value.empty()) continue;
            filled[static_cast<size_t>((i - 1) / kVariablesPerSheet)] = 1;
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
                const std::string text = Cp1252KeptToUtf8(value);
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
    // A last record without a value would leave its sheet's rows one short
    // (a sheet's area is where values are, formatting adds nothing): an
    // empty text, saved as what the formula ="" gives, keeps the row.
    if (records > 0) {
        for (int k = 0; k < sheets; ++k)
            if (!filled[static_cast<size_t>(k)] &&
                worksheet_write_formula_str(sheet[static_cast<size_t>(k)],
                                            static_cast<lxw_row_t>(records - 1 + h), 0, "=\"\"", nullptr,
                                            "") != LXW_NO_ERROR)
                return fail("Export failed!");
    }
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
        if (column > kMaxSheetColumns) return false;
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

std::string CellNumberText(double value, bool isDate, bool date1904) {
    if (!isDate || !IsDateSerial(value, date1904)) return DecimalText(value, 15);
    const auto day = static_cast<int64_t>(value);
    // Day 0 of the 1904 system is 01-01-1904. The 1900 system counts a
    // 02-29-1900 as day 60 (which the workbook shows), so its days before
    // that lie one later than the days of the program's serial.
    if (date1904) return FormatDate(DateFromSerial(day + 1462));
    if (day == 60) return "02-29-1900";
    return FormatDate(DateFromSerial(day < 60 ? day + 1 : day));
}

namespace {

// Whether `reference` has a cell reference's form: column letters, then a
// row number that starts with no 0 ("$" before either), whatever their size.
bool IsReferenceShaped(std::string_view reference) {
    size_t i = reference.empty() || reference[0] != '$' ? 0 : 1;
    const size_t letters = i;
    while (i < reference.size() && IsAsciiLetter(reference[i]))
        ++i;
    if (i == letters) return false;
    if (i < reference.size() && reference[i] == '$') ++i;
    if (i == reference.size() || reference[i] < '1' || reference[i] > '9') return false;
    while (i < reference.size() && IsDigit(reference[i]))
        ++i;
    return i == reference.size();
}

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

// Little-endian fields of the zip format.
uint64_t ZipField(const unsigned char* at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

bool ReadAt(int fd, uint64_t offset, std::vector<unsigned char>& into, size_t n) {
    into.resize(n);
    for (size_t done = 0; done < n;) {
        const ssize_t got = ::pread(fd, into.data() + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// The most bytes each entry of the zip archive open on `f` can take in the
// file, whatever its central directory says it packs to: from its local
// header up to the next entry's local header or the directory. In the
// order of the directory (libzip's indexes); empty when the directory
// cannot be read here. (Read from the descriptor libzip reads: a file put
// in the name's place is not measured.)
std::vector<uint64_t> ZipEntrySpans(int f, uint64_t fileBytes) {
    std::vector<uint64_t> spans;
    // The end record lies in the last 22 bytes and a comment of at most
    // 65535.
    const uint64_t tail = std::min<uint64_t>(fileBytes, 22 + 65535);
    std::vector<unsigned char> buffer;
    if (tail < 22 || !ReadAt(f, fileBytes - tail, buffer, static_cast<size_t>(tail))) return spans;
    size_t end = static_cast<size_t>(tail) - 22 + 1;
    for (;;) {
        if (end == 0) return spans;
        --end;
        if (std::memcmp(buffer.data() + end, "PK\x05\x06", 4) == 0) break;
    }
    const uint64_t endAt = fileBytes - tail + end;
    uint64_t entries = ZipField(&buffer[end + 10], 2);
    uint64_t directoryBytes = ZipField(&buffer[end + 12], 4);
    uint64_t directoryAt = ZipField(&buffer[end + 16], 4);
    uint64_t directoryEnd = endAt;
    if ((entries == 0xFFFF || directoryBytes == 0xFFFFFFFF || directoryAt == 0xFFFFFFFF) && endAt >= 20) {
        std::vector<unsigned char> locator, record;
        if (!ReadAt(f, endAt - 20, locator, 20) || std::memcmp(locator.data(), "PK\x06\x07", 4) != 0)
            return spans;
        const uint64_t recordAt = ZipField(&locator[8], 8);
        if (recordAt > endAt - 20 || !ReadAt(f, recordAt, record, 56) ||
            std::memcmp(record.data(), "PK\x06\x06", 4) != 0)
            return spans;
        entries = ZipField(&record[32], 8);
        directoryBytes = ZipField(&record[40], 8);
        directoryAt = ZipField(&record[48], 8);
        directoryEnd = recordAt;
    }
    // (A directory larger than any workbook's is left to the file's size.)
    if (directoryAt > directoryEnd || directoryBytes > directoryEnd - directoryAt ||
        directoryBytes > (uint64_t{64} << 20))
        return spans;
    std::vector<unsigned char> directory;
    if (!ReadAt(f, directoryAt, directory, static_cast<size_t>(directoryBytes))) return spans;
    std::vector<uint64_t> starts;
    for (size_t at = 0; starts.size() < entries;) {
        if (at + 46 > directory.size() || std::memcmp(&directory[at], "PK\x01\x02", 4) != 0) return {};
        const size_t name = ZipField(&directory[at + 28], 2), extra = ZipField(&directory[at + 30], 2),
                     comment = ZipField(&directory[at + 32], 2);
        if (at + 46 + name + extra + comment > directory.size()) return {};
        uint64_t start = ZipField(&directory[at + 42], 4);
        if (start == 0xFFFFFFFF) {
            // The offset then stands in the ZIP64 field, after the sizes that
            // are there too.
            const bool sizes[2] = {ZipField(&directory[at + 24], 4) == 0xFFFFFFFF,
                                   ZipField(&directory[at + 20], 4) == 0xFFFFFFFF};
            for (size_t e = at + 46 + name, stop = e + extra; e + 4 <= stop;) {
                const uint64_t id = ZipField(&directory[e], 2), length = ZipField(&directory[e + 2], 2);
                if (e + 4 + length > stop) break;
                if (id == 1) {
                    const size_t offset = 8 * ((sizes[0] ? 1 : 0) + (sizes[1] ? 1 : 0));
                    if (offset + 8 <= length) start = ZipField(&directory[e + 4 + offset], 8);
                    break;
                }
                e += 4 + length;
            }
        }
        starts.push_back(start);
        at += 46 + name + extra + comment;
    }
    std::vector<uint64_t> bounds = starts;
    bounds.push_back(directoryAt);
    std::sort(bounds.begin(), bounds.end());
    for (const uint64_t start : starts) {
        const auto next = std::upper_bound(bounds.begin(), bounds.end(), start);
        spans.push_back(start >= directoryAt || next == bounds.end() ? 0 : *next - start);
    }
    return spans;
}

class Workbook {
public:
    ~Workbook() {
        if (zip_) zip_close(zip_);
    }
    bool Open(const std::string& path) {
        int error = 0;
        // A named pipe or a device is refused before anything waits on it.
        int fd = -1;
        if (FileResult opened = OpenRegularFile(path, O_RDONLY, fd); !opened) {
            refusal_ = opened.Message;
            return false;
        }
        // The size and the entries' spans come from the descriptor opened,
        // before libzip takes it.
        struct stat st {};
        fileBytes_ = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
        spans_ = ZipEntrySpans(fd, fileBytes_);
        zip_ = zip_fdopen(fd, ZIP_RDONLY, &error);
        if (!zip_) {
            ::close(fd);
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            refusal_ = "The file cannot be read as a workbook (a zip archive): " +
                       Utf8ToCp1252(zip_error_strerror(&e)) + ".";
            zip_error_fini(&e);
            return false;
        }
        if (static_cast<zip_int64_t>(spans_.size()) != zip_get_num_entries(zip_, 0)) spans_.clear();
        return true;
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
    // The bytes a part takes in the file, packed (0 when it is missing): what
    // the directory says, but no more than lies between its header and the
    // next one, nor more than the file.
    uint64_t PackedBytes(const std::string& name) {
        const zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
        zip_stat_t st;
        zip_stat_init(&st);
        if (index < 0 || zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
            (st.valid & ZIP_STAT_COMP_SIZE) == 0)
            return 0;
        const uint64_t room = spans_.empty() ? fileBytes_ : spans_[static_cast<size_t>(index)];
        return std::min<uint64_t>(st.comp_size, room);
    }
    uint64_t FileBytes() const { return fileBytes_; }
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
    // The sheets the workbook lists, in order, with the part of each; false
    // when the workbook part cannot be read (then with Refusal() set).
    bool ReadSheets(std::vector<Sheet>& sheets);

    // The workbook counts its dates from 01-01-1904 (ReadSheets tells).
    bool Date1904() const { return date1904_; }

private:
    zip_t* zip_ = nullptr;
    std::string refusal_;
    bool date1904_ = false;
    uint64_t fileBytes_ = 0;
    std::vector<uint64_t> spans_;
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

// The namespaces a workbook's parts are written in: the spreadsheet's own
// (as the transitional and the strict form name it), the package's
// relationships, and the relationships an attribute such as r:id is in.
// A part may bind any prefix to them, or none: names are matched by their
// namespace, never by a prefix.
constexpr std::string_view kSpreadsheetNamespaces[] = {
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "http://purl.oclc.org/ooxml/spreadsheetml/main"};
constexpr std::string_view kPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kRelationshipNamespaces[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships"};

// What the XML reader puts between a name's namespace and its local part
// (a character no XML text holds).
constexpr char kNamespaceSeparator = '\x01';

// Which namespace a part's elements are read in.
enum class PartVocabulary : char { Spreadsheet, PackageRelationships };

// An element's local name when it is in the part's namespace; "" (no name
// a reader looks for) when it is in another namespace or in none.
std::string_view ElementName(const char* expanded, PartVocabulary vocabulary) {
    const std::string_view name(expanded);
    const size_t separator = name.find(kNamespaceSeparator);
    if (separator == std::string_view::npos) return {};
    const std::string_view space = name.substr(0, separator);
    const bool ours = vocabulary == PartVocabulary::Spreadsheet
                          ? std::find(std::begin(kSpreadsheetNamespaces), std::end(kSpreadsheetNamespaces),
                                      space) != std::end(kSpreadsheetNamespaces)
                          : space == kPackageRelationshipsNamespace;
    return ours ? name.substr(separator + 1) : std::string_view{};
}

// An attribute without a namespace (as a part's own attributes are).
const char* AttributeOf(const char** attributes, std::string_view name) {
    for (const char** a = attributes; a[0] != nullptr; a += 2)
        if (std::string_view(a[0]) == name) return a[1];
    return nullptr;
}

// The relationship id an element names (r:id, whatever the prefix).
const char* RelationshipIdOf(const char** attributes) {
    for (const char** a = attributes; a[0] != nullptr; a += 2) {
        const std::string_view name(a[0]);
        const size_t separator = name.find(kNamespaceSeparator);
        if (separator == std::string_view::npos || name.substr(separator + 1) != "id") continue;
        const std::string_view space = name.substr(0, separator);
        if (std::find(std::begin(kRelationshipNamespaces), std::end(kRelationshipNamespaces), space) !=
            std::end(kRelationshipNamespaces))
            return a[1];
    }
    return nullptr;
}

// An XML truth value ("1", "true").
bool XmlBoolean(const char* text) {
    return text && (std::string_view(text) == "1" || std::string_view(text) == "true");
}

// How deep a part's elements may nest. A worksheet's deepest content (a
// cell's rich text, an extension) is about ten deep; the reader holds memory
// for every open element, so deeper nesting is refused.
constexpr int kMaxXmlDepth = 256;

// A part of the workbook read as XML, in pieces, by a streaming reader:
// comments are no content, character references, entities and CDATA
// sections give their text. A document type is refused (no part has one;
// it is where entities that expand would be declared), as are elements
// nested more than kMaxXmlDepth deep. At most kMaxStreamedPart bytes are
// read, and a Stop is heard between pieces. Elements are named to the
// handler by their local name when they are in the part's namespace.
class XmlPart {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void Start(std::string_view name, const char** attributes) = 0;
        virtual void End(std::string_view name) = 0;
        virtual void Text(std::string_view text) = 0;
    };
    XmlPart(zip_file_t* file, const StopControl* stop,
            PartVocabulary vocabulary = PartVocabulary::Spreadsheet)
        : file_(file), stop_(stop), vocabulary_(vocabulary) {}
    ~XmlPart() {
        if (file_) zip_fclose(file_);
    }
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // False on a read error, XML that is not well formed, a document type,
    // a part too large or a Stop.
    bool Parse(Handler& handler) { return file_ && Run(handler, nullptr); }
    // The same of a part read whole.
    bool ParseText(std::string_view text, Handler& handler) { return Run(handler, &text); }

    // The part unpacked to more than it may (its header said less).
    bool TooLarge() const { return tooLarge_; }
    // Its elements nest deeper than kMaxXmlDepth.
    bool TooDeep() const { return tooDeep_; }
    bool Stopped() const { return stopped_; }
    uint64_t BytesRead() const { return read_; }
    // Why the part could not be read, when another reason than those above
    // ("is not well-formed XML: ..."); empty otherwise.
    const std::string& Error() const { return error_; }

private:
    bool Run(Handler& handler, const std::string_view* whole) {
        XML_Parser parser = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
        if (!parser) return false;
        struct Context {
            Handler* handler;
            XML_Parser parser;
            PartVocabulary vocabulary;
            bool refused = false;
            bool tooDeep = false;
            int depth = 0;
        } context{&handler, parser, vocabulary_};
        XML_SetUserData(parser, &context);
        XML_SetElementHandler(
            parser,
            [](void* data, const XML_Char* name, const XML_Char** attributes) {
                auto* c = static_cast<Context*>(data);
                if (c->refused) return;
                if (++c->depth > kMaxXmlDepth) {
                    c->refused = c->tooDeep = true;
                    XML_StopParser(c->parser, XML_FALSE);
                    return;
                }
                c->handler->Start(ElementName(name, c->vocabulary), attributes);
            },
            [](void* data, const XML_Char* name) {
                auto* c = static_cast<Context*>(data);
                if (c->refused) return;
                --c->depth;
                c->handler->End(ElementName(name, c->vocabulary));
            });
        XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
            static_cast<Context*>(data)->handler->Text(std::string_view(text, static_cast<size_t>(length)));
        });
        XML_SetStartDoctypeDeclHandler(
            parser, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
                auto* c = static_cast<Context*>(data);
                c->refused = true;
                XML_StopParser(c->parser, XML_FALSE);
            });
        bool ok = true;
        char chunk[1 << 16];
        size_t at = 0;
        for (;;) {
            if (stop_ && stop_->StopRequested()) {
                stopped_ = true;
                ok = false;
                break;
            }
            zip_int64_t n = 0;
            const char* piece = chunk;
            if (whole) {
                n = static_cast<zip_int64_t>(std::min(sizeof chunk, whole->size() - at));
                piece = whole->data() + at;
                at += static_cast<size_t>(n);
            } else if ((n = zip_fread(file_, chunk, sizeof chunk)) < 0) {
                error_ = "cannot be unpacked: " + Utf8ToCp1252(zip_file_strerror(file_));
                ok = false;
                break;
            }
            read_ += static_cast<uint64_t>(n);
            if (read_ > kMaxStreamedPart) {
                tooLarge_ = true;
                ok = false;
                break;
            }
            if (XML_Parse(parser, piece, static_cast<int>(n), n == 0) != XML_STATUS_OK || context.refused) {
                if (!context.refused)
                    error_ = std::string("is not well-formed XML: ") +
                             XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                             IntegerText(static_cast<int64_t>(XML_GetCurrentLineNumber(parser)));
                else if (!context.tooDeep)
                    error_ = "declares a document type, which no workbook part has";
                ok = false;
                break;
            }
            if (n == 0) break;
        }
        tooDeep_ = context.tooDeep;
        XML_ParserFree(parser);
        return ok;
    }

    zip_file_t* file_;
    const StopControl* stop_;
    PartVocabulary vocabulary_;
    uint64_t read_ = 0;
    bool tooLarge_ = false;
    bool tooDeep_ = false;
    bool stopped_ = false;
    std::string error_;
};

// Why a part could not be read, below "Import failed!".
std::string PartFailure(const std::string& entry, const XmlPart& part) {
    return "The workbook's part \"" + entry + "\" " +
           (part.Error().empty() ? "is missing or cannot be read" : part.Error()) + ".";
}

std::string TooDeepRefusal(const std::string& entry) {
    return "The workbook's part \"" + entry + "\" nests its elements more than " + IntegerText(kMaxXmlDepth) +
           " deep; no worksheet needs that many.";
}

// The workbook part: its date system and its sheets, each with the id of
// the relationship that names its part.
class WorkbookPartReader : public XmlPart::Handler {
public:
    struct Listed {
        std::string name, id;
    };
    std::vector<Listed> sheets;
    bool date1904 = false;

    void Start(std::string_view name, const char** a) override {
        ++depth_;
        if (depth_ == 1) inWorkbook_ = name == "workbook";
        if (!inWorkbook_) return;
        if (depth_ == 2 && name == "workbookPr" && !sawProperties_) {
            sawProperties_ = true;
            date1904 = XmlBoolean(AttributeOf(a, "date1904"));
        } else if (depth_ == 2 && name == "sheets") {
            inSheets_ = true;
        } else if (depth_ == 3 && inSheets_ && name == "sheet") {
            const char* n = AttributeOf(a, "name");
            const char* id = RelationshipIdOf(a);
            sheets.push_back({n ? n : "", id ? id : ""});
        }
    }
    void End(std::string_view) override {
        if (depth_ == 2) inSheets_ = false;
        --depth_;
    }
    void Text(std::string_view) override {}

private:
    int depth_ = 0;
    bool inWorkbook_ = false, inSheets_ = false, sawProperties_ = false;
};

// The workbook's relationships: the target of each id, the last of an id
// counting.
class RelationshipsReader : public XmlPart::Handler {
public:
    std::unordered_map<std::string, std::string> targets;

    void Start(std::string_view name, const char** a) override {
        ++depth_;
        if (depth_ == 1) inRelationships_ = name == "Relationships";
        if (depth_ == 2 && inRelationships_ && name == "Relationship") {
            const char* id = AttributeOf(a, "Id");
            const char* target = AttributeOf(a, "Target");
            targets[id ? id : ""] = target ? target : "";
        }
    }
    void End(std::string_view) override { --depth_; }
    void Text(std::string_view) override {}

private:
    int depth_ = 0;
    bool inRelationships_ = false;
};

bool Workbook::ReadSheets(std::vector<Sheet>& sheets) {
    const std::string entry = "xl/workbook.xml";
    std::string text;
    if (!ReadEntry(entry, text)) {
        if (refusal_.empty())
            refusal_ = "The workbook's part \"" + entry + "\" is missing or cannot be read.";
        return false;
    }
    WorkbookPartReader workbook;
    if (XmlPart part(nullptr, nullptr); !part.ParseText(text, workbook)) {
        refusal_ = part.TooDeep() ? TooDeepRefusal(entry) : PartFailure(entry, part);
        return false;
    }
    date1904_ = workbook.date1904;
    // Relationships that cannot be read name no part: each sheet is then
    // looked for where workbooks put it.
    RelationshipsReader relationships;
    if (std::string rels; ReadEntry("xl/_rels/workbook.xml.rels", rels)) {
        XmlPart part(nullptr, nullptr, PartVocabulary::PackageRelationships);
        if (!part.ParseText(rels, relationships)) relationships.targets.clear();
    }
    if (!refusal_.empty()) return false;
    for (const WorkbookPartReader::Listed& listed : workbook.sheets) {
        Sheet sheet;
        sheet.name = listed.name;
        if (const auto it = relationships.targets.find(listed.id);
            !listed.id.empty() && it != relationships.targets.end()) {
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

// A text kept to at most kMaxCellText characters; `characters` counts all
// that came, kept or not (more than kMaxCellText: it was cut). The parser
// hands over whole characters, so none is left half.
void KeepText(std::string& into, uint64_t& characters, std::string_view text) {
    size_t n = 0;
    for (; n < text.size(); ++n)
        if ((static_cast<unsigned char>(text[n]) & 0xC0) != 0x80 && ++characters > kMaxCellText) break;
    into.append(text.substr(0, n));
    // (The character at n is counted already.)
    for (++n; n < text.size(); ++n)
        if ((static_cast<unsigned char>(text[n]) & 0xC0) != 0x80) ++characters;
}

// A cell type whose text stands in the cell (an empty one is a value too).
bool IsTextCell(std::string_view type) {
    return type == "inlineStr" || type == "str";
}

struct SheetCell {
    int64_t row = 0;
    int column = 0;
    std::string type, style, value, inlineText;
    bool hasValue = false;
    bool formula = false, valueElement = false;
    bool unsaved = false; // a formula whose computed value the workbook does not hold
    // The characters of its value and of its text, more than kMaxCellText
    // when they were cut.
    uint64_t valueLength = 0, textLength = 0;
};

// A row's number as its `r` writes it, held to the range of the type (a
// number past it is past any sheet all the same).
int64_t RowNumber(const char* text) {
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    return end == text ? 0 : static_cast<int64_t>(n);
}

// The cells of a worksheet: visit(cell) for every cell with a value. A row
// is the one its `r` names (else the one after the last), a cell the one its
// `r` names (else the one after the last in its row). Phonetic runs are no
// part of a text. A cell whose `r` names no cell of a sheet (a column past
// XFD, a row past the last) is kept in BadReference(), the first of them.
template <typename Visit> class CellReader : public XmlPart::Handler {
public:
    explicit CellReader(Visit& visit) : visit_(visit) {}
    void Start(std::string_view name, const char** a) override {
        if (name == "row") {
            const char* r = AttributeOf(a, "r");
            // The row after the last stays at the last number there is.
            row_ = r && *r ? RowNumber(r) : row_ < INT64_MAX ? row_ + 1 : row_;
            nextColumn_ = 1;
        } else if (name == "c") {
            cell_ = SheetCell{};
            int64_t row = row_;
            int column = nextColumn_;
            if (const char* ref = AttributeOf(a, "r"); ref && *ref && !ParseCellReference(ref, column, row)) {
                column = nextColumn_;
                row = row_;
                if (badReference_.empty()) {
                    badReference_ = std::string(ref).substr(0, 40);
                    if (badReference_.size() < std::strlen(ref)) badReference_ += "...";
                    pastTheSheet_ = IsReferenceShaped(ref);
                }
            }
            cell_.row = row;
            cell_.column = column;
            // A cell past the last column stays there (and is refused).
            nextColumn_ = column <= kMaxSheetColumns ? column + 1 : column;
            const char* t = AttributeOf(a, "t");
            const char* s = AttributeOf(a, "s");
            cell_.type = t ? t : "";
            cell_.style = s ? s : "";
            inCell_ = true;
        } else if (inCell_ && name == "v") {
            inValue_ = true;
            cell_.hasValue = cell_.valueElement = true;
        } else if (inCell_ && name == "f") {
            cell_.formula = true;
        } else if (inCell_ && name == "rPh") {
            ++phonetic_;
        } else if (inCell_ && name == "t") {
            inText_ = true;
            cell_.hasValue = true;
        }
    }
    void End(std::string_view name) override {
        if (name == "v") {
            inValue_ = false;
        } else if (name == "t") {
            inText_ = false;
        } else if (name == "rPh") {
            phonetic_ = std::max(0, phonetic_ - 1);
        } else if (name == "c" && inCell_) {
            inCell_ = inValue_ = inText_ = false;
            phonetic_ = 0;
            // A formula saved without what it computes (an empty value is
            // one only as a text) is an empty field, counted.
            if (cell_.formula && cell_.type != "inlineStr" &&
                (!cell_.valueElement || (cell_.type != "str" && Trim(cell_.value).empty()))) {
                cell_.unsaved = true;
                cell_.type.clear();
                cell_.value.clear();
                visit_(cell_);
            } else if (cell_.hasValue && (IsTextCell(cell_.type) || !Trim(cell_.value).empty())) {
                // (A cell's format is no value: a formatted cell without
                // one, or with an empty one, is not part of the sheet.)
                visit_(cell_);
            }
        }
    }
    void Text(std::string_view text) override {
        if (inValue_) KeepText(cell_.value, cell_.valueLength, text);
        if (inText_ && phonetic_ == 0) KeepText(cell_.inlineText, cell_.textLength, text);
    }

    const std::string& BadReference() const { return badReference_; }
    // Whether that reference has a cell reference's form (letters, then a
    // row number) and only lies past the sheet.
    bool PastTheSheet() const { return pastTheSheet_; }

private:
    Visit& visit_;
    SheetCell cell_;
    std::string badReference_;
    bool pastTheSheet_ = false;
    int64_t row_ = 0;
    int nextColumn_ = 1;
    int phonetic_ = 0;
    bool inCell_ = false, inValue_ = false, inText_ = false;
};

// The shared texts in order: visit(text, characters) for each, its runs
// joined (phonetic runs left out), at most kMaxCellText characters of it
// kept; `characters` counts them all.
template <typename Visit> class SharedTextReader : public XmlPart::Handler {
public:
    explicit SharedTextReader(Visit& visit) : visit_(visit) {}
    void Start(std::string_view name, const char**) override {
        if (name == "si") {
            item_.clear();
            characters_ = 0;
            phonetic_ = 0;
            inItem_ = true;
        } else if (inItem_ && name == "rPh") {
            ++phonetic_;
        } else if (inItem_ && name == "t") {
            inText_ = true;
        }
    }
    void End(std::string_view name) override {
        if (name == "si" && inItem_) {
            inItem_ = inText_ = false;
            visit_(std::move(item_), characters_);
            item_.clear();
        } else if (name == "rPh") {
            phonetic_ = std::max(0, phonetic_ - 1);
        } else if (name == "t") {
            inText_ = false;
        }
    }
    void Text(std::string_view text) override {
        if (inText_ && phonetic_ == 0) KeepText(item_, characters_, text);
    }

private:
    Visit& visit_;
    std::string item_;
    uint64_t characters_ = 0;
    bool inItem_ = false, inText_ = false;
    int phonetic_ = 0;
};

// What a cell's number format shows its number as.
enum class NumberShown : char { Number, Date, Time, Duration };

// A format of elapsed time ("[h]:mm", "[mm]:ss") shows a duration, which
// may run past a day; one of hours, minutes or seconds alone ("h:mm") a time
// of day; any other with a date or time part shows a date.
NumberShown ShownAs(int id, const std::string& code) {
    if (id == 46) return NumberShown::Duration; // [h]:mm:ss
    if ((id >= 18 && id <= 21) || id == 45 || id == 47) return NumberShown::Time;
    if ((id >= 14 && id <= 17) || id == 22) return NumberShown::Date;
    if (code.empty()) return NumberShown::Number;
    bool quoted = false, date = false, day = false, clock = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
        } else if (c == '[') {
            const size_t close = code.find(']', i);
            if (close == std::string::npos) break;
            const std::string_view inside = std::string_view(code).substr(i + 1, close - i - 1);
            const char first = inside.empty() ? 0 : LowerCaseChar(inside[0]);
            if ((first == 'h' || first == 'm' || first == 's') &&
                std::all_of(inside.begin(), inside.end(), [&](char l) { return LowerCaseChar(l) == first; }))
                return NumberShown::Duration;
            i = close;
        } else {
            const char l = LowerCaseChar(c);
            if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') date = true;
            if (l == 'd' || l == 'y') day = true;
            if (l == 'h' || l == 's') clock = true;
        }
    }
    // (With hours or seconds and no day or year, an m is minutes.)
    if (date && clock && !day) return NumberShown::Time;
    return date ? NumberShown::Date : NumberShown::Number;
}

// The styles part: the number formats it defines by id (the last of an id
// counting) and the number format of each cell style, in order.
class StylesReader : public XmlPart::Handler {
public:
    std::unordered_map<int, std::string> formats;
    std::vector<int> cellFormats;

    void Start(std::string_view name, const char** a) override {
        ++depth_;
        if (depth_ == 1) inStyles_ = name == "styleSheet";
        if (!inStyles_) return;
        if (depth_ == 2) {
            section_ = name == "numFmts"   ? Section::Formats
                       : name == "cellXfs" ? Section::Cells
                                           : Section::None;
        } else if (depth_ == 3 && section_ == Section::Formats && name == "numFmt") {
            const char* code = AttributeOf(a, "formatCode");
            formats[IdOf(a)] = code ? code : "";
        } else if (depth_ == 3 && section_ == Section::Cells && name == "xf") {
            cellFormats.push_back(IdOf(a));
        }
    }
    void End(std::string_view) override {
        if (depth_ == 2) section_ = Section::None;
        --depth_;
    }
    void Text(std::string_view) override {}

private:
    static int IdOf(const char** a) {
        const char* id = AttributeOf(a, "numFmtId");
        return id ? std::atoi(id) : 0;
    }
    enum class Section : char { None, Formats, Cells };
    int depth_ = 0;
    bool inStyles_ = false;
    Section section_ = Section::None;
};

} // namespace

std::vector<std::string> WorkbookSheetNames(const std::string& path) {
    Workbook book;
    std::vector<Workbook::Sheet> sheets;
    std::vector<std::string> names;
    if (!book.Open(path) || !book.ReadSheets(sheets)) return names;
    for (const auto& s : sheets)
        names.push_back(Utf8ToCp1252Kept(s.name));
    return names;
}

namespace {

// What a text lost on its way into the import file: characters the code
// page lacks, and NULs (_x0000_) written as blanks.
struct TextLosses {
    Cp1252Changes characters;
    size_t nuls = 0;
};

// A cell's text as the import file holds it: Excel's escapes decoded, its
// NULs as blanks (a NUL is no end of text and must not reach the import
// file), in the program's code page, with FixExcelData its control and
// upper characters as blanks.
std::string FinishedText(const std::string& text, int16_t fixExcelData, TextLosses& lost) {
    std::string decoded = DecodeEscapes(text);
    lost.nuls = BlankNulCharacters(decoded);
    // What the code page lacks is kept as its reference, unless it becomes
    // a blank anyway.
    if (fixExcelData == 0) return Utf8ToCp1252Kept(decoded, &lost.characters);
    std::string value = Utf8ToCp1252(decoded, '\xFF');
    for (char& ch : value) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 32 || u > 128) ch = ' ';
    }
    return value;
}

// Cells of a column counted, and the first row of them.
struct CellCount {
    int64_t cells = 0, first = 0;
    void Add(int64_t row) {
        if (cells++ == 0 || row < first) first = row;
    }
};

// What the cells of one column lost or hold other than the workbook shows
// them: characters the code page lacks, times of day, durations, dates
// before the first day of the date system, formulas without their value, error values;
// the NULs of its values and of its header.
struct ColumnLosses {
    CharacterLosses characters;
    CellCount times, durations, beforeFirstDay, unsaved, errors;
    NulCharacters nuls;
    size_t headerNuls = 0;
};

// What a workbook's cells are read with: its shared texts and the styles
// that show a date.
struct CellContext {
    const std::vector<std::string>& shared;
    // The length in characters of each shared text that was cut, by index.
    const std::unordered_map<size_t, uint64_t>& sharedCut;
    const std::vector<NumberShown>& shownAs; // by style
    int16_t fixExcelData;
    // What the shared texts lost, by index (those that lost nothing are not here).
    const std::unordered_map<size_t, TextLosses>& sharedLosses;
    bool date1904 = false;
    // Where the pass that sees every cell once counts what the columns lost.
    std::vector<ColumnLosses>* losses = nullptr;
    // Row 1 is a header, and its texts make the new study's names (an
    // existing study's names stay: its header loses nothing).
    bool header = false, newNames = false;
};

// The shared text a cell names; -1 for none (another kind of cell, or an
// index the workbook does not hold).
int64_t SharedIndexOf(const SheetCell& c, const CellContext& x) {
    if (c.type != "s") return -1;
    char* end = nullptr;
    const unsigned long long index = std::strtoull(c.value.c_str(), &end, 10);
    return end != c.value.c_str() && index < x.shared.size() ? static_cast<int64_t>(index) : -1;
}

// A cell's text in the import file; note(what) tells what became of a value
// that does not come back as it stands in the workbook. `leadingBlank` is set
// for a text that begins with a blank.
template <typename Note>
std::string CellText(const SheetCell& c, const CellContext& x, Note&& note, bool& leadingBlank) {
    const auto cutNote = [](uint64_t characters) {
        return "The text was longer than " + IntegerText(static_cast<int64_t>(kMaxCellText)) +
               " characters (it held " + IntegerText(static_cast<int64_t>(characters)) + ") and was cut.";
    };
    std::string value;
    leadingBlank = false;
    TextLosses lost;
    bool timeLost = false, duration = false, beforeFirstDay = false, error = false;
    if (c.type == "s") {
        // Shared texts are finished as they are read.
        if (const int64_t shared = SharedIndexOf(c, x); shared >= 0) {
            const auto index = static_cast<size_t>(shared);
            value = x.shared[index];
            if (const auto it = x.sharedCut.find(index); it != x.sharedCut.end()) note(cutNote(it->second));
            if (x.losses && !x.sharedLosses.empty())
                if (const auto it = x.sharedLosses.find(index); it != x.sharedLosses.end()) lost = it->second;
        } else {
            note("The cell names shared text " + Trim(c.value) +
                 ", which the workbook does not hold. The field was left empty.");
        }
    } else if (c.type == "inlineStr") {
        value = c.inlineText;
    } else if (c.type == "str") {
        value = c.value;
    } else if (c.type == "e") {
        // An error (#N/A, #DIV/0!, ...) is no value: a blank, counted.
        error = true;
    } else if (c.type == "b") {
        value = Trim(c.value) == "1" ? "True" : "False";
    } else if (const std::string number = Trim(c.value); !number.empty()) {
        const size_t style = c.style.empty() ? 0 : static_cast<size_t>(std::atoll(c.style.c_str()));
        const NumberShown shown = style < x.shownAs.size() ? x.shownAs[style] : NumberShown::Number;
        bool date = shown == NumberShown::Date || shown == NumberShown::Time;
        duration = shown == NumberShown::Duration;
        // A time of day alone stays its number (a part of a day).
        if (shown == NumberShown::Time)
            if (const double t = std::strtod(number.c_str(), nullptr); t >= 0 && t < 1) date = false;
        char* end = nullptr;
        double v = 0;
        if (!date && PlainFifteenDigits(number, value)) {
            // Already the text the number is written as.
        } else if (v = std::strtod(number.c_str(), &end);
                   end != number.c_str() + number.size() || !std::isfinite(v)) {
            note("The value " + Utf8ToCp1252(number) + " is not a number. The field was left empty.");
            duration = false;
        } else {
            // A date the system cannot show is a number of days before its
            // first day.
            beforeFirstDay = date && v < FirstDaySerial(x.date1904);
            value = CellNumberText(v, date, x.date1904);
            if (date && IsDateSerial(v, x.date1904))
                timeLost = v != std::floor(v);
            else if (std::strtod(value.c_str(), nullptr) != v)
                note("The number " + number + " has more than 15 significant digits; it was written as " +
                     value + ".");
        }
    }
    if (c.type == "inlineStr" || c.type == "str") value = FinishedText(value, x.fixExcelData, lost);
    const Cp1252Changes& changes = lost.characters;
    if (x.losses && c.column >= 1 &&
        (timeLost || duration || beforeFirstDay || c.unsaved || error || changes.referenced != 0 ||
         changes.malformed != 0 || lost.nuls != 0)) {
        std::vector<ColumnLosses>& losses = *x.losses;
        if (losses.size() < static_cast<size_t>(c.column)) losses.resize(static_cast<size_t>(c.column));
        ColumnLosses& l = losses[static_cast<size_t>(c.column - 1)];
        // The references are counted by the import that places the values.
        l.characters.AddMalformed(c.row, changes);
        if (timeLost) l.times.Add(c.row);
        if (duration) l.durations.Add(c.row);
        if (beforeFirstDay) l.beforeFirstDay.Add(c.row);
        if (c.unsaved) l.unsaved.Add(c.row);
        if (error) l.errors.Add(c.row);
        if (!x.header || c.row != 1)
            l.nuls.Add(c.row, lost.nuls);
        else if (x.newNames)
            l.headerNuls = lost.nuls;
    }
    if (c.type == "s" || c.type == "inlineStr" || c.type == "str")
        leadingBlank = !value.empty() && value[0] == ' ';
    if (c.type != "s" && !error && std::max(c.valueLength, c.textLength) > kMaxCellText)
        note(cutNote(std::max(c.valueLength, c.textLength)));
    return value;
}

// The size of a cell's text without converting it: a shared text's as it is
// held, else what the cell holds.
uint64_t HeldSizeOf(const SheetCell& c, const CellContext& x) {
    if (c.type == "s") {
        const int64_t shared = SharedIndexOf(c, x);
        return shared >= 0 ? x.shared[static_cast<size_t>(shared)].size() : 0;
    }
    return c.value.size() + c.inlineText.size();
}

// The most a pass over a worksheet whose rows are out of order holds of
// their cells at a time; the part is read once for each such band of rows.
constexpr uint64_t kBandBytes = uint64_t{64} << 20;
// What a held cell costs besides its text (HeldCell and its share of the
// table of them), and a note besides its text.
constexpr uint64_t kHeldCellBytes = 96;
constexpr uint64_t kHeldNoteBytes = 4;
// What a cell takes in a spill file besides its text and notes: row,
// column, place, leading blank and the two lengths (SpillFile::Put).
constexpr uint64_t kSpillCellBytes = 8 + 4 + 8 + 1 + 4 + 4;
// The spill files of an out-of-order worksheet: bands are grouped into at
// most this many, each group's cells in a file of its own.
constexpr size_t kSpillGroups = 64;

// A cell of an out-of-order worksheet held for its band: its text and notes
// lie in one shared text.
struct HeldCell {
    int64_t row = 0;
    int column = 0;
    bool leadingBlank = false;
    uint64_t sequence = 0; // its place in the worksheet; the last of a cell counts
    size_t text = 0, textLength = 0;
    size_t notes = 0, notesLength = 0; // each note its length (4 bytes) and text
};

// A work file of converted cells: row, column, place, leading blank, text
// and notes, each length before its bytes.
class SpillFile {
public:
    ~SpillFile() {
        if (file_) std::fclose(file_);
    }
    std::string path;
    int error = 0; // why the file could not be written

    bool OpenToWrite() {
        file_ = std::fopen(path.c_str(), "wb");
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, size_t{64} << 10);
        if (!file_) error = errno;
        return file_ != nullptr;
    }
    bool Put(int64_t row, int column, uint64_t sequence, bool leadingBlank, const std::string& text,
             const std::vector<std::string>& notes) {
        record_.clear();
        Append(&row, sizeof row);
        Append(&column, sizeof column);
        Append(&sequence, sizeof sequence);
        const char blank = leadingBlank ? 1 : 0;
        Append(&blank, 1);
        AppendText(text);
        uint32_t notesLength = 0;
        for (const std::string& n : notes)
            notesLength += static_cast<uint32_t>(4 + n.size());
        Append(&notesLength, sizeof notesLength);
        for (const std::string& n : notes)
            AppendText(n);
        if (std::fwrite(record_.data(), 1, record_.size(), file_) == record_.size()) return true;
        if (error == 0) error = errno;
        return false;
    }
    bool FinishWriting() {
        const bool ok = std::fclose(file_) == 0;
        if (!ok && error == 0) error = errno;
        file_ = nullptr;
        return ok;
    }
    // Appends the cells of rows first to last to `held`, their texts and
    // notes to `texts`; false on a read error or a Stop.
    bool ReadBand(int64_t first, int64_t last, std::vector<HeldCell>& held, std::string& texts,
                  const StopControl& stop) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return false;
        std::setvbuf(f, nullptr, _IOFBF, size_t{64} << 10);
        bool ok = true;
        uint64_t read = 0, nextCheck = 0;
        std::string skipped;
        for (;;) {
            HeldCell h;
            char blank = 0;
            uint32_t textLength = 0, notesLength = 0;
            if (std::fread(&h.row, sizeof h.row, 1, f) != 1) {
                ok = std::feof(f) != 0;
                break;
            }
            ok = std::fread(&h.column, sizeof h.column, 1, f) == 1 &&
                 std::fread(&h.sequence, sizeof h.sequence, 1, f) == 1 && std::fread(&blank, 1, 1, f) == 1 &&
                 std::fread(&textLength, sizeof textLength, 1, f) == 1;
            if (!ok) break;
            const bool mine = h.row >= first && h.row <= last;
            std::string& into = mine ? texts : skipped;
            if (!mine) skipped.clear();
            h.leadingBlank = blank != 0;
            h.text = into.size();
            h.textLength = textLength;
            ok = ReadInto(f, into, textLength) && std::fread(&notesLength, sizeof notesLength, 1, f) == 1;
            if (!ok) break;
            if (!mine) skipped.clear();
            h.notes = into.size();
            h.notesLength = notesLength;
            if (!(ok = ReadInto(f, into, notesLength))) break;
            if (mine) held.push_back(h);
            read += 25 + textLength + notesLength;
            if (read >= nextCheck) {
                nextCheck = read + (uint64_t{8} << 20);
                if (stop.StopRequested()) {
                    ok = false;
                    break;
                }
            }
        }
        std::fclose(f);
        return ok;
    }
    // The length written before a note at `at` of a band's texts.
    static size_t LengthAt(const std::string& texts, size_t at) {
        uint32_t length = 0;
        std::memcpy(&length, texts.data() + at, sizeof length);
        return length;
    }

private:
    void Append(const void* bytes, size_t n) { record_.append(static_cast<const char*>(bytes), n); }
    void AppendText(const std::string& text) {
        const auto length = static_cast<uint32_t>(text.size());
        Append(&length, sizeof length);
        record_ += text;
    }
    static bool ReadInto(std::FILE* f, std::string& into, size_t n) {
        const size_t at = into.size();
        into.resize(at + n);
        return n == 0 || std::fread(into.data() + at, 1, n, f) == n;
    }
    std::FILE* file_ = nullptr;
    std::string record_;
};

// What the workbook's budget is measured on.
const ImportSource kWorkbookSource{"a worksheet and shared texts of", "packed bytes", "their packed size"};

} // namespace

ConverterOutcome ImportSpreadsheet(const ConverterRequest& request, const ConverterSettings& settings,
                                   TaskControl& control) {
    const std::string failed = "Import failed!";
    // A workbook that asks for more than the import can take is refused
    // with what it asks for and what the import takes.
    const auto refuse = [&](const std::string& why) {
        return Failed("Import", failed + std::string(CRLF) + why);
    };
    const auto stoppedOutcome = [&]() {
        return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");
    };
    const std::string path = CompleteName(request.External, settings.ProjectPath);
    Workbook book;
    std::vector<Workbook::Sheet> sheets;
    if (!book.Open(path) || !book.ReadSheets(sheets))
        return book.Refusal().empty() ? Failed("Import", failed) : refuse(book.Refusal());
    if (sheets.empty()) return refuse("The workbook lists no sheet.");
    size_t chosen = 0;
    if (sheets.size() > 1) {
        // A name is listed with what the code page lacks as references,
        // so that names differing only there stay apart.
        chosen = sheets.size();
        size_t named = 0;
        for (size_t i = 0; i < sheets.size(); ++i)
            if (Utf8ToCp1252Kept(sheets[i].name) == request.Table && named++ == 0) chosen = i;
        if (named > 1)
            return refuse("The workbook holds " + IntegerText(static_cast<int64_t>(named)) +
                          " sheets named \"" + request.Table +
                          "\"; the import cannot tell which of them is meant.");
        if (chosen == sheets.size()) {
            ConverterOutcome o;
            o.Title = "Import";
            for (const auto& s : sheets)
                o.TableChoices.push_back(Utf8ToCp1252Kept(s.name));
            return o;
        }
    }

    // The shared texts, read in pieces: however long a text in the part,
    // no more of it is kept than a cell holds.
    std::vector<std::string> shared;
    std::unordered_map<size_t, uint64_t> sharedCut;
    std::unordered_map<size_t, TextLosses> sharedLosses;
    if (zip_file_t* part = book.OpenEntry("xl/sharedStrings.xml")) {
        XmlPart texts(part, &control);
        size_t held = 0;
        bool tooMany = false;
        auto keep = [&](std::string text, uint64_t characters) {
            held += text.size() + sizeof(std::string);
            if (tooMany || (tooMany = held > kMaxSharedTexts)) return;
            TextLosses lost;
            shared.push_back(FinishedText(text, settings.FixExcelData, lost));
            if (characters > kMaxCellText) {
                sharedCut.emplace(shared.size() - 1, characters);
                held += 64;
            }
            if (lost.characters.referenced != 0 || lost.characters.malformed != 0 || lost.nuls != 0) {
                sharedLosses.emplace(shared.size() - 1, lost);
                held += 64;
            }
        };
        SharedTextReader<decltype(keep)> reader(keep);
        const bool ok = texts.Parse(reader);
        if (texts.Stopped()) return stoppedOutcome();
        if (texts.TooDeep()) return refuse(TooDeepRefusal("xl/sharedStrings.xml"));
        if (texts.TooLarge()) {
            book.TooLarge("xl/sharedStrings.xml", texts.BytesRead(), kMaxStreamedPart);
            return refuse(book.Refusal());
        }
        if (!ok) return refuse(PartFailure("xl/sharedStrings.xml", texts));
        if (tooMany)
            return refuse("The workbook's shared texts take more than " + Mebibytes(kMaxSharedTexts) +
                          " MiB; the import holds at most that much.");
    }
    if (!book.Refusal().empty()) return refuse(book.Refusal());

    std::vector<NumberShown> shownAs;
    if (std::string text; book.ReadEntry("xl/styles.xml", text)) {
        StylesReader styles;
        // Styles that cannot be read show every number as a number.
        if (XmlPart part(nullptr, &control); part.ParseText(text, styles)) {
            static const std::string none;
            for (const int id : styles.cellFormats) {
                const auto it = styles.formats.find(id);
                shownAs.push_back(ShownAs(id, it == styles.formats.end() ? none : it->second));
            }
        } else if (part.Stopped()) {
            return stoppedOutcome();
        }
    }
    if (!book.Refusal().empty()) return refuse(book.Refusal());
    const CellContext context{
        shared,          sharedCut, shownAs,        settings.FixExcelData,       sharedLosses,
        book.Date1904(), nullptr,   request.Header, !request.UseExistingCodebook};
    std::vector<ColumnLosses> losses;
    CellContext measuring = context;
    measuring.losses = &losses;

    // The range runs from A1 to the last row and column that hold a value
    // (the sheet's own dimension may claim any range). Before anything is
    // written, the data file it makes is measured against what the workbook
    // may make; and the rows are found in order or not.
    const std::string& entry = sheets[chosen].entry;
    // The allowance is measured on what the import reads (the worksheet and
    // the shared texts as the file packs them), not on other parts, which
    // may be padding.
    const uint64_t sourceBytes =
        std::min(book.PackedBytes(entry) + book.PackedBytes("xl/sharedStrings.xml"), book.FileBytes());
    const uint64_t budget = ImportWriteBudget(sourceBytes);
    int lastColumn = 0;
    int64_t firstRow = 0, lastRow = 0;
    bool inOrder = true;
    ImportedLayout layout;
    // What the cells of each row cost to hold (their texts and notes), for
    // rows out of order; and the texts of all cells. A cell named more than
    // once is read, spilled and held each time, so each time counts.
    std::vector<uint64_t> rowCost;
    uint64_t cellsCost = 0;
    // What the spill files take when the rows are out of order: every cell
    // read, an empty one too.
    uint64_t spillBytes = 0;
    {
        int64_t seen = 0, previousRow = 0;
        bool leadingBlank = false;
        uint64_t noteBytes = 0;
        const auto countNote = [&](const std::string& what) { noteBytes += what.size() + kHeldNoteBytes; };
        // By column, the shared text its last cell named: naming it again
        // changes nothing of the layout.
        std::vector<int64_t> lastShared(static_cast<size_t>(kMaxImportColumns) + 1, -1);
        auto measure = [&](const SheetCell& c) {
            ++seen;
            lastColumn = std::max(lastColumn, c.column);
            if (firstRow == 0 || c.row < firstRow) firstRow = c.row;
            lastRow = std::max(lastRow, c.row);
            if (c.row < previousRow) inOrder = false;
            previousRow = c.row;
            if (c.row < 1 || c.row > kMaxRows || c.column > kMaxImportColumns) return;
            const bool header = request.Header && c.row == 1;
            const int64_t shared = SharedIndexOf(c, context);
            int64_t& last = lastShared[static_cast<size_t>(c.column)];
            const bool named = shared >= 0 && last == shared;
            if (!header) last = shared;
            if (cellsCost > budget) {
                // Refused below. A shared text is no longer converted
                // (a text named many times would be, each time), only
                // counted.
                const uint64_t size = HeldSizeOf(c, context);
                cellsCost += size;
                spillBytes += kSpillCellBytes + size;
                if (shared >= 0) {
                    if (!named && !header) layout.FieldOfLength(static_cast<size_t>(c.column - 1), size);
                    return;
                }
            }
            noteBytes = 0;
            const std::string text = CellText(c, measuring, countNote, leadingBlank);
            if (!header && !named) layout.Field(static_cast<size_t>(c.column - 1), text);
            if (rowCost.size() <= static_cast<size_t>(c.row))
                rowCost.resize(static_cast<size_t>(c.row) + 1, 0);
            rowCost[static_cast<size_t>(c.row)] += text.size() + noteBytes + kHeldCellBytes;
            if (cellsCost <= budget) cellsCost += text.size();
            spillBytes += kSpillCellBytes + text.size() + noteBytes;
        };
        CellReader<decltype(measure)> cells(measure);
        XmlPart probe(book.OpenEntry(entry), &control);
        if (!book.Refusal().empty()) return refuse(book.Refusal());
        const bool ok = probe.Parse(cells);
        if (probe.Stopped()) return stoppedOutcome();
        if (probe.TooLarge()) {
            book.TooLarge(entry, probe.BytesRead(), kMaxStreamedPart);
            return refuse(book.Refusal());
        }
        if (probe.TooDeep()) return refuse(TooDeepRefusal(entry));
        if (!ok) return refuse(PartFailure(entry, probe));
        if (!cells.BadReference().empty()) {
            const std::string sheet = "a worksheet has columns A to " + SheetColumnName(kMaxSheetColumns) +
                                      " and rows 1 to " + IntegerText(kMaxRows) + ".";
            const std::string named = Utf8ToCp1252(cells.BadReference());
            return refuse(cells.PastTheSheet()
                              ? "The worksheet names cell \"" + named +
                                    "\", which is past the sheet: " + sheet
                              : "The worksheet's cell reference \"" + named + "\" names no cell: " + sheet);
        }
        if (seen == 0) return refuse("The worksheet holds no data.");
    }
    if (firstRow < 1 || lastRow > kMaxRows)
        return refuse("The worksheet's cells reach row " + IntegerText(firstRow < 1 ? firstRow : lastRow) +
                      "; a worksheet has rows 1 to " + IntegerText(kMaxRows) + ".");
    if (lastColumn > kMaxImportColumns)
        return refuse("The worksheet's cells reach from column A to column " + SheetColumnName(lastColumn) +
                      ", " + IntegerText(lastColumn) + " columns; a study holds at most " +
                      IntegerText(kMaxImportColumns) + " variables.");
    layout.SetColumns(static_cast<size_t>(lastColumn));
    layout.SetRecords(lastRow - (request.Header ? 1 : 0));
    if (layout.DataBytes() > budget)
        return refuse(ImportBudgetRefusal("The worksheet makes", layout.Columns(), layout.Records(),
                                          layout.DataBytes(), sourceBytes, kWorkbookSource));
    if (cellsCost > budget)
        return refuse("The worksheet's cells hold at least " + IntegerText(static_cast<int64_t>(cellsCost)) +
                      " bytes of text, a cell named more than once counted each time. " +
                      ImportAllowance(sourceBytes, kWorkbookSource));
    if (!inOrder && spillBytes > budget)
        return refuse("The worksheet's rows are out of order: putting them in order writes " +
                      IntegerText(static_cast<int64_t>(spillBytes)) +
                      " bytes of work files, every cell read counted, an empty one too. " +
                      ImportAllowance(sourceBytes, kWorkbookSource));
    if (!inOrder) {
        // Rows out of order are held a band at a time: a row must fit in one.
        for (size_t row = 1; row < rowCost.size(); ++row)
            if (rowCost[row] > kBandBytes)
                return refuse("The worksheet's row " + IntegerText(static_cast<int64_t>(row)) + " takes " +
                              IntegerText(static_cast<int64_t>(rowCost[row])) +
                              " bytes to hold, a cell named more than once counted each time; the import "
                              "holds at most " +
                              Mebibytes(kBandBytes) + " MiB of rows out of order at a time.");
    }

    ImportWorkFiles workFiles(settings.ProjectPath);
    std::string workError;
    const std::string work = workFiles.Make(&workError);
    if (work.empty()) return refuse(workError);
    SafeFileWriter out;
    if (FileResult r = out.Open(work, Durability::RenameOnly); !r) return refuse(r.Message);
    // The new file is the work file once written whole: held from now on.
    workFiles.Hold(out.TemporaryPath());
    const int width = lastColumn;
    std::vector<std::string> cells(static_cast<size_t>(width));
    // A text that begins with a blank is quoted, so that the delimited
    // import keeps its blanks.
    std::vector<char> quoted(static_cast<size_t>(width), 0);
    int64_t currentRow = 1;
    std::string line;
    bool writeOk = true;
    std::string writeFailure;
    bool stopped = false;
    // Writes the row held in `cells` as the next line. A row of one empty
    // field is written as "" so that it stays a record.
    auto flushRow = [&]() {
        line.clear();
        for (int j = 0; j < width; ++j) {
            if (j > 0) line.push_back('\t');
            const auto at = static_cast<size_t>(j);
            AppendDelimitedField(line, cells[at], '\t', quoted[at] != 0 || (width == 1 && cells[at].empty()));
            cells[at].clear();
            quoted[at] = 0;
        }
        line += CRLF;
        if (FileResult r = out.Write(line); !r) {
            writeOk = false;
            writeFailure = r.Message;
        }
        ++currentRow;
        if (currentRow % kProgressEvery == 0) control.ReportProgress(currentRow, 2 * lastRow);
        if (control.StopRequested()) stopped = true;
    };
    // What became of a value that does not come back as it stands in the
    // workbook, by cell.
    std::string notes;
    int64_t noted = 0;
    constexpr int64_t kMaxNotes = 1000;
    auto noteFor = [&](int64_t row, int column, std::string_view what) {
        if (++noted > kMaxNotes) return;
        notes += "Cell " + SheetColumnName(column) + IntegerText(row) + " - ";
        notes += what;
        notes += std::string(CRLF) + std::string(CRLF);
    };
    auto place = [&](const SheetCell& c) {
        auto note = [&](const std::string& what) { noteFor(c.row, c.column, what); };
        bool leadingBlank = false;
        std::string value = CellText(c, context, note, leadingBlank);
        const auto at = static_cast<size_t>(c.column - 1);
        if (leadingBlank) quoted[at] = 1;
        cells[at] = std::move(value);
    };
    if (inOrder) {
        auto write = [&](const SheetCell& c) {
            if (stopped || !writeOk || c.row > lastRow || c.column > lastColumn) return;
            while (currentRow < c.row && !stopped && writeOk)
                flushRow();
            if (!stopped && writeOk) place(c);
        };
        CellReader<decltype(write)> reader(write);
        XmlPart part(book.OpenEntry(entry), &control);
        const bool ok = part.Parse(reader);
        if (stopped || part.Stopped()) return stoppedOutcome();
        if (!ok) return refuse(PartFailure(entry, part));
    } else {
        // The rows are put in bands of at most kBandBytes of held cells.
        // One more pass over the worksheet converts each cell and writes it
        // to the spill file of its band's group; each band is then read
        // from its group's file, held, and written in order. A group holds
        // bands in a row, so a group's file is read once for each of its
        // bands: with no more bands than groups, the worksheet and every
        // cell's text are read a fixed number of times however many bands.
        std::vector<int64_t> bandFirst; // the first row of each band
        for (int64_t row = 1; row <= lastRow;) {
            bandFirst.push_back(row);
            uint64_t cost = 0;
            for (; row <= lastRow; ++row) {
                const uint64_t rc =
                    static_cast<size_t>(row) < rowCost.size() ? rowCost[static_cast<size_t>(row)] : 0;
                if (row > bandFirst.back() && cost + rc > kBandBytes) break;
                cost += rc;
            }
        }
        const size_t bands = bandFirst.size();
        const size_t groups = std::min(bands, kSpillGroups);
        const auto bandOf = [&](int64_t row) {
            return static_cast<size_t>(std::upper_bound(bandFirst.begin(), bandFirst.end(), row) -
                                       bandFirst.begin()) -
                   1;
        };
        const auto groupOf = [&](size_t band) { return band * groups / bands; };
        std::vector<SpillFile> spills(groups);
        for (SpillFile& s : spills) {
            s.path = workFiles.Make(&workError);
            if (s.path.empty()) return refuse(workError);
            if (!s.OpenToWrite()) return refuse(WorkFileFailure(s.path, s.error));
        }
        {
            uint64_t sequence = 0;
            bool spillOk = true;
            std::vector<std::string> cellNotes;
            auto spill = [&](const SheetCell& c) {
                if (!spillOk || c.row < 1 || c.row > lastRow || c.column > lastColumn) return;
                cellNotes.clear();
                auto note = [&](const std::string& what) { cellNotes.push_back(what); };
                bool leadingBlank = false;
                const std::string value = CellText(c, context, note, leadingBlank);
                spillOk = spills[groupOf(bandOf(c.row))].Put(c.row, c.column, sequence++, leadingBlank, value,
                                                             cellNotes);
            };
            CellReader<decltype(spill)> reader(spill);
            XmlPart part(book.OpenEntry(entry), &control);
            const bool ok = part.Parse(reader);
            if (part.Stopped()) return stoppedOutcome();
            if (!ok) return refuse(PartFailure(entry, part));
            for (SpillFile& s : spills)
                spillOk = s.FinishWriting() && spillOk;
            for (const SpillFile& s : spills)
                if (s.error != 0) return refuse(WorkFileFailure(s.path, s.error));
            if (!spillOk) return Failed("Import", failed);
        }
        std::vector<HeldCell> held;
        std::string heldText;
        for (size_t band = 0; band < bands && !stopped && writeOk; ++band) {
            const int64_t first = bandFirst[band];
            const int64_t last = band + 1 < bands ? bandFirst[band + 1] - 1 : lastRow;
            held.clear();
            heldText.clear();
            if (!spills[groupOf(band)].ReadBand(first, last, held, heldText, control))
                return control.StopRequested() ? stoppedOutcome() : Failed("Import", failed);
            // By cell, the last of a cell counting.
            std::sort(held.begin(), held.end(), [](const HeldCell& a, const HeldCell& b) {
                return std::tie(a.row, a.column, a.sequence) < std::tie(b.row, b.column, b.sequence);
            });
            for (size_t i = 0; i < held.size() && !stopped && writeOk; ++i) {
                const HeldCell& h = held[i];
                if (i + 1 < held.size() && held[i + 1].row == h.row && held[i + 1].column == h.column)
                    continue;
                while (currentRow < h.row && !stopped && writeOk)
                    flushRow();
                if (stopped || !writeOk) break;
                const auto at = static_cast<size_t>(h.column - 1);
                if (h.leadingBlank) quoted[at] = 1;
                cells[at].assign(heldText, h.text, h.textLength);
                for (size_t n = h.notes, end = h.notes + h.notesLength; n < end;) {
                    const size_t length = SpillFile::LengthAt(heldText, n);
                    noteFor(h.row, h.column, std::string_view(heldText).substr(n + 4, length));
                    n += 4 + length;
                }
            }
            while (currentRow <= last && !stopped && writeOk)
                flushRow();
        }
    }
    while (currentRow <= lastRow && !stopped && writeOk)
        flushRow();
    if (stopped) return stoppedOutcome();
    if (!writeOk) return refuse(writeFailure);
    if (FileResult r = out.Commit(); !r) return refuse(r.Message);
    if (noted > kMaxNotes)
        notes += "And " + IntegerText(noted - kMaxNotes) + " more cells like these." + std::string(CRLF) +
                 std::string(CRLF);
    // What the columns lost comes first: a note or two a column.
    VariableNotes lossNotes;
    for (size_t i = 0; i < losses.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        const auto where = [&](int64_t row) {
            return "Cell " + SheetColumnName(column) + IntegerText(row) + " - ";
        };
        std::string columnNotes;
        if (losses[i].headerNuls != 0)
            columnNotes += where(1) + "The header held " +
                           NulCharactersText(static_cast<int64_t>(losses[i].headerNuls)) + "." +
                           std::string(CRLF) + std::string(CRLF);
        columnNotes +=
            CharacterLossNotes(losses[i].characters, where) + NulCharacterNote(losses[i].nuls, where);
        const auto counted = [&](const CellCount& count, const std::string& what) {
            if (count.cells != 0)
                columnNotes += where(count.first) + what + ": " + IntegerText(count.cells) +
                               (count.cells == 1 ? " cell" : " cells") +
                               " of this variable, the first of them here." + std::string(CRLF) +
                               std::string(CRLF);
        };
        counted(losses[i].times, "Dates kept without their time of day");
        counted(losses[i].durations,
                "Durations (elapsed time) kept as their number of days, 1.5 for 36 hours");
        counted(losses[i].beforeFirstDay, "Dates before " +
                                              std::string(book.Date1904() ? "01-01-1904" : "01-01-1900") +
                                              ", where the workbook's dates begin, kept as the number "
                                              "the cell holds");
        counted(losses[i].unsaved, "Formulas saved without their value, left empty");
        counted(losses[i].errors, "Error values (such as #N/A or #DIV/0!) left empty");
        lossNotes.Add(columnNotes);
    }
    notes.insert(0, lossNotes.Text());

    ConverterRequest next = request;
    next.External = work;
    next.Measured = true;
    next.MeasuredWhat = "The worksheet makes";
    next.MeasuredSourceBytes = sourceBytes;
    next.MeasuredSource = kWorkbookSource;
    // The work file's lines are the sheet's rows, its fields the columns:
    // a note names the cell.
    next.CountReferences = settings.FixExcelData == 0;
    next.NoteWhere = [](int64_t line, size_t field, std::string_view) {
        return "Cell " + SheetColumnName(static_cast<int64_t>(field) + 1) + IntegerText(line) + " - ";
    };
    ConverterSettings cp1252 = settings;
    cp1252.Encoding = TextEncoding::Windows1252;
    ConverterOutcome o = ImportDelimited('\t', next, cp1252, control);
    AddReportNotes(o, notes, settings.ProjectPath);
    return o;
}
