#include "utilities/importexport/DatabaseFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/DataFileReader.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/ImportBudget.h"
#include "utilities/importexport/SqliteOpen.h"

namespace {

constexpr int kVariablesPerTable = 250;
constexpr int64_t kProgressEvery = 4096;

// The widest text field a study keeps, and the most bytes its text takes in
// a database (UTF-8, up to 3 bytes for a character of the program's code
// page): no value of a foreign database is read longer than that.
constexpr int kMaxTextField = 32767;
constexpr int kMaxValueBytes = 3 * kMaxTextField;
// A longer text of a table without row numbers is loaded whole to read its
// first part (the engine reads no part of one alone): up to this size.
constexpr int kMaxKeyedValueBytes = 256 << 20;

// How many of SQLite's steps pass between two tests of Stop: a few
// milliseconds of its work, also while it reads a schema (a step per table).
constexpr int kStopTestEvery = 1000;

// The name SQLite opens a foreign file by: read-only, and, unless a journal
// of its own program lies beside it (the database is open there, or was left
// unfinished), as a file nothing changes. Read-only alone still makes the
// -shm and -wal files of a WAL database beside the user's file; an unchanging
// one is read without them, and without taking locks.
std::string ForeignUri(const std::string& path) {
    const bool journal = PathExists(path + "-wal") || PathExists(path + "-journal");
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (IsAsciiLetter(c) || IsDigit(c) || std::string_view("/-._~").find(c) != std::string_view::npos) {
            uri.push_back(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            uri += {'%', hex[u >> 4], hex[u & 15]};
        }
    }
    uri += "?mode=ro";
    if (!journal) uri += "&immutable=1";
    return uri;
}

class Database {
public:
    ~Database() {
        if (db_) sqlite3_close_v2(db_);
    }
    bool Open(const std::string& path, int flags) {
        GuardSqliteOpens();
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) return false;
        sqlite3_busy_timeout(db_, 2000);
        return true;
    }
    bool Exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // A file someone else made, opened to be read: read-only, its schema
    // trusted to run no function with side effects, triggers and views off,
    // no value longer than the widest field, and a Stop heard while SQLite
    // works.
    // `opened` is told the handle before the schema is read (which takes
    // SQLite a time that grows with the square of the tables), so that it
    // can be interrupted.
    bool OpenForeign(const std::string& path, const StopControl* stop = nullptr,
                     const std::function<void(sqlite3*)>& opened = {}) {
        if (!Open(ForeignUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)) return false;
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        if (stop)
            sqlite3_progress_handler(
                db_, kStopTestEvery,
                [](void* s) { return static_cast<const StopControl*>(s)->StopRequested() ? 1 : 0; },
                const_cast<StopControl*>(stop));
        if (opened) opened(db_);
        if (!Exec("PRAGMA trusted_schema=OFF")) return false;
        // The schema is read first, with its own statements at any length;
        // the values read afterwards are held to the widest field.
        if (!Exec("SELECT count(*) FROM sqlite_master")) return false;
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
        return true;
    }
    sqlite3* Handle() { return db_; }
    void Close() {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() {
        if (stmt_) sqlite3_finalize(stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* Get() { return stmt_; }
    bool Ok() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// A stored double as the import writes it: a whole number with all its
// digits (so that it reads back as the same double and is written the same
// way), any other number with as few digits as give it back.
std::string DatabaseNumberText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e22) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return std::string(buffer) == "-0" ? "0" : buffer;
    }
    return DecimalText(value, 0);
}

} // namespace

std::string QuotedIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string LegalFieldName(const std::string& name, const std::string& label, int variable,
                           int16_t exportLabeling) {
    std::string text = exportLabeling != 0 ? (label.empty() ? name : label) : (name.empty() ? label : name);
    if (text.empty()) text = "Variable " + IntegerText(variable);
    // The rule is applied to characters: a reference stands for the one
    // character the code page lacks (a letter of another script stays that
    // letter), and its code is that character's.
    const auto characterAt = [&text](size_t at, size_t& length) -> char32_t {
        char32_t cp = 0;
        length = text[at] == '&' ? KeptReferenceAt(text, at, cp) : 0;
        if (length != 0) return cp;
        length = 1;
        return static_cast<unsigned char>(text[at]);
    };
    size_t length = 0;
    if (characterAt(0, length) < 65) text.insert(0, "Q");
    std::string legal;
    for (size_t at = 0, characters = 0; at < text.size() && characters < 26; at += length, ++characters) {
        const char32_t c = characterAt(at, length);
        if (c < 48 || (c < 128 &&
                       std::string_view(":;<=>?@[\\]^").find(static_cast<char>(c)) != std::string_view::npos))
            legal.push_back('_');
        else
            legal.append(text, at, length);
    }
    return legal;
}

std::string DatabaseColumnType(const std::string& format, double smallest, double largest, int decimals) {
    if (format.empty() || format[0] != 'N') return "TEXT";
    const bool fraction = format.find('.') != std::string::npos || decimals > 0;
    if (fraction) return "REAL";
    // Whole numbers beyond the 32-bit range were held as doubles; both ends
    // of the data count, not only the largest value.
    if (largest >= 2147483647.0 || smallest <= -2147483648.0) return "REAL";
    return "INTEGER";
}

ConverterOutcome ExportDatabase(const ConverterRequest& request, const ConverterSettings& settings,
                                TaskControl& control) {
    PrivateCodebook book(settings.ProjectPath);
    if (!book.Read(CompleteName(request.Codebook, settings.ProjectPath)))
        return Failed("Export", "Export failed!" + std::string(CRLF) + "Unable to read the codebook.");
    CodebookTables& cb = book.Tables();
    const int count = cb.VarCount;
    for (int c = 1; c <= count; ++c)
        cb.VarNames[c] = LegalFieldName(cb.VarNames[c], cb.VarQuestions[c], c, settings.ExportLabeling);
    MakeNamesUnique(1);

    const std::string dataPath = CompleteName(request.Data, settings.ProjectPath);
    const std::string outPath = CompleteName(request.External, settings.ProjectPath);
    std::vector<double> smallest(static_cast<size_t>(count) + 1, 0),
        largest(static_cast<size_t>(count) + 1, 0);
    std::vector<int> decimals(static_cast<size_t>(count) + 1, 0);
    int64_t total = 0;
    {
        DataFileReader scan;
        if (!scan.Open(dataPath)) return Failed("Export", "Export failed!");
        for (int i = 1; i <= count; ++i)
            scan.AddField(DataFieldOf(cb, i));
        while (scan.Next()) {
            ++total;
            for (int i = 1; i <= count; ++i) {
                if (cb.VarFormats[i].empty() || cb.VarFormats[i][0] != 'N') continue;
                const std::string_view field = scan.Field(static_cast<size_t>(i - 1));
                const double v = Val(field);
                const auto at = static_cast<size_t>(i);
                smallest[at] = std::min(smallest[at], v);
                largest[at] = std::max(largest[at], v);
                const size_t point = field.find('.');
                if (point != std::string_view::npos)
                    decimals[at] = std::max(decimals[at], static_cast<int>(field.size() - point - 1));
            }
            if (total % kProgressEvery == 0 && control.StopRequested())
                return Failed("Export", "Export failed!" + std::string(CRLF) + "The export was stopped.");
        }
        if (scan.Failed()) return Failed("Export", "Export failed!");
    }
    std::vector<std::string> types(static_cast<size_t>(count) + 1);
    for (int i = 1; i <= count; ++i)
        types[static_cast<size_t>(i)] =
            DatabaseColumnType(cb.VarFormats[i], smallest[static_cast<size_t>(i)],
                               largest[static_cast<size_t>(i)], decimals[static_cast<size_t>(i)]);

    // The database is written into the safe writer's new file, which replaces
    // the target once it is complete and on disk.
    SafeFileWriter out(outPath);
    if (!out.IsOpen()) return Failed("Export", "Export failed!");
    const std::string& temp = out.TemporaryPath();
    Database db;
    if (!db.Open(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return Failed("Export", "Export failed!");
    db.Exec("PRAGMA journal_mode=OFF");
    db.Exec("PRAGMA synchronous=OFF");
    const int tables = count > 0 ? (count - 1) / kVariablesPerTable + 1 : 1;
    int64_t refused = 0;
    std::string refusedNotes;
    for (int t = 1; t <= tables; ++t) {
        const std::string table = tables == 1 ? "Orvalis" : "Orvalis" + IntegerText(t);
        const int first = kVariablesPerTable * (t - 1) + 1;
        const int last = std::min(kVariablesPerTable * t, count);
        std::string create = "CREATE TABLE " + QuotedIdentifier(table) + " (";
        std::string insert = "INSERT INTO " + QuotedIdentifier(table) + " VALUES (";
        bool firstColumn = true;
        if (tables > 1) {
            create += "\"Record\" INTEGER";
            insert += "?";
            firstColumn = false;
        }
        for (int v = first; v <= last; ++v) {
            if (!firstColumn) {
                create += ", ";
                insert += ", ";
            }
            firstColumn = false;
            create +=
                QuotedIdentifier(Cp1252KeptToUtf8(cb.VarNames[v])) + " " + types[static_cast<size_t>(v)];
            insert += "?";
        }
        create += ")";
        insert += ")";
        if (!db.Exec(create) || !db.Exec("BEGIN")) return Failed("Export", "Export failed!");
        Statement stmt(db.Handle(), insert);
        if (!stmt.Ok()) return Failed("Export", "Export failed!");
        DataFileReader reader;
        if (!reader.Open(dataPath)) return Failed("Export", "Export failed!");
        for (int v = first; v <= last; ++v)
            reader.AddField(DataFieldOf(cb, v));
        int64_t r = 0;
        std::string value;
        while (reader.Next()) {
            ++r;
            sqlite3_stmt* s = stmt.Get();
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            int param = 1;
            if (tables > 1) sqlite3_bind_int64(s, param++, r);
            for (int v = first; v <= last; ++v, ++param) {
                const std::string& type = types[static_cast<size_t>(v)];
                // A text keeps its leading blanks, as the delimited export
                // keeps them; a number loses them.
                const std::string_view field = reader.Field(static_cast<size_t>(v - first));
                value = type == "TEXT" ? RTrim(field) : Trim(field);
                if (value.empty()) continue; // no value
                if (type == "TEXT") {
                    // The characters references stand for, as they came in.
                    const std::string text = Cp1252KeptToUtf8(value);
                    sqlite3_bind_text(s, param, text.c_str(), static_cast<int>(text.size()),
                                      SQLITE_TRANSIENT);
                } else if (IsNotNumeric(value) != 0) {
                    // The field cannot take it: left without a value, and said so.
                    ++refused;
                    if (refused <= 1000)
                        refusedNotes += "Record" + Str(static_cast<double>(r)) + " Variable" + Str(v) +
                                        " - The value was not a number. The field was left empty." +
                                        std::string(CRLF) + std::string(CRLF);
                } else if (type == "INTEGER") {
                    sqlite3_bind_int64(s, param, static_cast<sqlite3_int64>(Val(value)));
                } else {
                    const double number = Val(value);
                    sqlite3_bind_double(s, param, number);
                    // A double holds about 16 digits: more are not kept, and
                    // said so.
                    const std::string exact = CanonicalDecimal(value);
                    if (!exact.empty() && exact != DecimalText(number, 0) && ++refused <= 1000)
                        refusedNotes +=
                            "Record" + Str(static_cast<double>(r)) + " Variable" + Str(v) + " - The value " +
                            value + " has more digits than a number holds; it was stored as " +
                            DatabaseNumberText(number) + "." + std::string(CRLF) + std::string(CRLF);
                }
            }
            if (sqlite3_step(s) != SQLITE_DONE) return Failed("Export", "Export failed!");
            if (r % kProgressEvery == 0) {
                control.ReportProgress(total * (t - 1) + r, total * tables);
                if (control.StopRequested())
                    return Failed("Export", "Export failed!" + std::string(CRLF) + "The export was stopped.");
            }
        }
        if (reader.Failed() || !db.Exec("COMMIT")) return Failed("Export", "Export failed!");
    }
    db.Close();
    if (!out.Commit()) return Failed("Export", "Export failed!");
    ConverterOutcome o = Succeeded("Export", "Export was successful!");
    if (refused > 0) {
        o.Message += std::string(CRLF) + std::string(CRLF) +
                     "At least one error was encountered. A description has been saved in the clipboard.";
        o.Report = refusedNotes;
        o.ReportPath = WriteReportFile(settings.ProjectPath, refusedNotes);
    }
    o.Records = total;
    o.Variables = count;
    return o;
}

std::vector<std::string> DatabaseTableNames(const std::string& path) {
    std::vector<std::string> names;
    Database db;
    if (!db.OpenForeign(path)) return names;
    Statement stmt(
        db.Handle(),
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY rowid");
    if (!stmt.Ok()) return names;
    while (sqlite3_step(stmt.Get()) == SQLITE_ROW)
        names.push_back(Utf8ToCp1252Kept(reinterpret_cast<const char*>(sqlite3_column_text(stmt.Get(), 0))));
    return names;
}

namespace {

// A plain file the reader writes: the import made it empty and removes it,
// and a reader left to end on its own then writes to no name (or, not yet
// open, finds none: it is never made again).
class WorkFile {
public:
    explicit WorkFile(const std::string& path) : file_(std::fopen(path.c_str(), "r+b")) {
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, size_t{1} << 20);
    }
    ~WorkFile() {
        if (file_) std::fclose(file_);
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    bool IsOpen() const { return file_ != nullptr; }
    bool Write(const std::string& bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
        if (error_ == 0) error_ = errno;
        return false;
    }
    bool Close() {
        const bool ok = std::fclose(file_) == 0;
        if (!ok && error_ == 0) error_ = errno;
        file_ = nullptr;
        return ok;
    }
    // Why a write failed.
    int Error() const { return error_ != 0 ? error_ : EIO; }

private:
    std::FILE* file_;
    int error_ = 0;
};

// A text SQLite holds in UTF-16 as UTF-8 (an unpaired half as U+FFFD).
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    const auto unit = [&](size_t at) {
        const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t c = static_cast<uint32_t>(unit(i));
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const auto low = static_cast<uint32_t>(unit(i + 2));
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | c >> 18));
            out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The characters of a UTF-8 text (its bytes that begin one).
uint64_t Utf8Characters(std::string_view utf8) {
    uint64_t n = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The bytes of a UTF-8 text's first `characters` characters.
size_t Utf8Prefix(std::string_view utf8, size_t characters) {
    size_t seen = 0;
    for (size_t at = 0; at < utf8.size(); ++at)
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && seen++ == characters) return at;
    return utf8.size();
}

// The characters of the text a blob handle reads, read in pieces: in UTF-8
// its bytes that begin one, in UTF-16 its units that are no second half.
bool BlobCharacters(sqlite3_blob* blob, size_t whole, bool utf16, bool bigEndian, uint64_t& characters) {
    characters = 0;
    std::string piece;
    for (size_t at = 0; at < whole;) {
        piece.resize(std::min<size_t>(size_t{1} << 16, whole - at));
        if (sqlite3_blob_read(blob, piece.data(), static_cast<int>(piece.size()), static_cast<int>(at)) !=
            SQLITE_OK)
            return false;
        if (!utf16) {
            characters += Utf8Characters(piece);
        } else {
            for (size_t i = bigEndian ? 0 : 1; i < piece.size(); i += 2)
                if ((static_cast<unsigned char>(piece[i]) & 0xFC) != 0xDC) ++characters;
        }
        at += piece.size();
    }
    return true;
}

// What the database's pages in use take: its free pages hold no values.
uint64_t BytesInUse(Database& db, const std::string& path) {
    const auto pragma = [&](const char* sql) -> int64_t {
        Statement stmt(db.Handle(), sql);
        return stmt.Ok() && sqlite3_step(stmt.Get()) == SQLITE_ROW ? sqlite3_column_int64(stmt.Get(), 0) : 0;
    };
    const int64_t pages = pragma("PRAGMA page_count");
    const int64_t free = pragma("PRAGMA freelist_count");
    const int64_t size = pragma("PRAGMA page_size");
    const uint64_t used =
        pages > free && size > 0 ? static_cast<uint64_t>(pages - free) * static_cast<uint64_t>(size) : 0;
    return std::min(used, ForeignFileBytes(path));
}

// Why SQLite could not read the database, below "Import failed!".
std::string DatabaseFailure(sqlite3* db) {
    if (!db) return "The database cannot be opened.";
    const int code = sqlite3_extended_errcode(db);
    if (code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY)
        return "The database has a change left unfinished in the journal beside it, which only a program "
               "that writes the database can undo. Open it in the program that made it, then import again.";
    std::string why = Utf8ToCp1252(sqlite3_errmsg(db));
    if (code == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT)
        why += " (its header or its pages do not hold together)";
    return "The database cannot be read: " + why + ".";
}

const ImportSource kDatabaseSource{"a database of", "bytes in use", "the bytes in use"};

// Writes the rows of `table` to `work` (the field names first), held to the
// budget of a database of `sourceBytes` bytes in use; `notes` say what
// became of values that do not come back as they stand. An outcome without
// a message: done.
ConverterOutcome ReadTableRows(Database& db, const std::string& table, uint64_t sourceBytes,
                               const std::string& work, std::string& notes, const StopControl& control) {
    const std::string failed = "Import failed!";
    // The columns the database computes as it reads them: a value too long
    // for the engine's bound can come back from them without a value.
    std::vector<std::string> computed;
    {
        Statement info(db.Handle(), "SELECT name FROM pragma_table_xinfo(?) WHERE hidden = 2");
        if (info.Ok()) {
            sqlite3_bind_text(info.Get(), 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(info.Get()) == SQLITE_ROW)
                if (const unsigned char* name = sqlite3_column_text(info.Get(), 0))
                    computed.emplace_back(reinterpret_cast<const char*>(name));
        }
    }
    // The name is one of the file's own tables, quoted as an identifier.
    const std::string from = " FROM " + QuotedIdentifier(table);
    std::vector<std::string> columnNames;
    {
        Statement all(db.Handle(), "SELECT *" + from);
        if (!all.Ok()) return Failed("Import", failed + std::string(CRLF) + DatabaseFailure(db.Handle()));
        for (int i = 0; i < sqlite3_column_count(all.Get()); ++i) {
            const char* name = sqlite3_column_name(all.Get(), i);
            columnNames.emplace_back(name ? name : "");
        }
    }
    const int columns = static_cast<int>(columnNames.size());
    std::vector<char> isComputed(static_cast<size_t>(columns), 0);
    // Each column as it is read: a binary value is never loaded (it is left
    // out whatever its size, and typeof() reads no more than its type).
    std::vector<std::string> read(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        const std::string& name = columnNames[static_cast<size_t>(i)];
        const std::string q = QuotedIdentifier(name);
        isComputed[static_cast<size_t>(i)] =
            std::find(computed.begin(), computed.end(), name) != computed.end() ? 1 : 0;
        read[static_cast<size_t>(i)] =
            isComputed[static_cast<size_t>(i)]
                ? q
                : "CASE WHEN typeof(" + q + ") = 'blob' THEN x'' ELSE " + q + " END";
    }
    // The row's number where the table has one that no column's name hides:
    // a text longer than the engine loads is then read in part, by its row.
    std::string rowid;
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        bool hidden = false;
        for (const std::string& n : columnNames)
            hidden =
                hidden || std::equal(n.begin(), n.end(), alias, alias + std::strlen(alias),
                                     [](char a, char b) { return UpperCaseChar(a) == UpperCaseChar(b); });
        if (hidden) continue;
        if (Statement probe(db.Handle(), std::string("SELECT ") + alias + from); probe.Ok()) rowid = alias;
        break;
    }
    // The key the rows are read in order of: the row's number, or in a
    // table without one its primary key. A row is found again by it.
    std::vector<std::string> key;
    if (!rowid.empty()) {
        key.push_back(rowid);
    } else {
        Statement pk(db.Handle(), "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk");
        if (pk.Ok()) {
            sqlite3_bind_text(pk.Get(), 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(pk.Get()) == SQLITE_ROW)
                if (const unsigned char* name = sqlite3_column_text(pk.Get(), 0))
                    key.push_back(QuotedIdentifier(reinterpret_cast<const char*>(name)));
        }
    }
    std::string keyList, keyParameters;
    for (size_t k = 0; k < key.size(); ++k) {
        keyList += (k > 0 ? ", " : "") + key[k];
        keyParameters += k > 0 ? ", ?" : "?";
    }
    const std::string keyAfter = " WHERE (" + keyList + ") > (" + keyParameters + ")";
    const std::string keyEquals = " WHERE (" + keyList + ") = (" + keyParameters + ")";
    // The key of the last row read.
    struct FreeValue {
        void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
    };
    std::vector<std::unique_ptr<sqlite3_value, FreeValue>> lastKey;
    // (A text key is held whole, however long it was read: the bound is
    // raised while it is bound.)
    const auto bindKey = [&](sqlite3_stmt* s) {
        sqlite3_limit(db.Handle(), SQLITE_LIMIT_LENGTH, kMaxKeyedValueBytes);
        for (size_t k = 0; k < lastKey.size(); ++k)
            if (lastKey[k])
                sqlite3_bind_value(s, static_cast<int>(k) + 1, lastKey[k].get());
            else
                sqlite3_bind_null(s, static_cast<int>(k) + 1); // (no memory to copy it: finds no row)
        sqlite3_limit(db.Handle(), SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    };
    std::string encoding;
    if (Statement e(db.Handle(), "PRAGMA encoding"); e.Ok() && sqlite3_step(e.Get()) == SQLITE_ROW)
        if (const unsigned char* text = sqlite3_column_text(e.Get(), 0))
            encoding = reinterpret_cast<const char*>(text);
    const bool utf16 = encoding.starts_with("UTF-16"), bigEndian = encoding == "UTF-16be";
    std::string list;
    for (int i = 0; i < columns; ++i)
        list += (i > 0 ? ", " : "") + read[static_cast<size_t>(i)];
    const int first = static_cast<int>(key.size());
    // The rows in the key's order, after the last one read when there is one.
    const auto rowsFrom = [&]() {
        auto stmt = std::make_unique<Statement>(
            db.Handle(),
            "SELECT " + (key.empty() ? std::string() : keyList + ", ") + list + from +
                (key.empty() ? std::string() : (lastKey.empty() ? "" : keyAfter) + " ORDER BY " + keyList));
        if (stmt->Ok()) bindKey(stmt->Get());
        return stmt;
    };
    std::unique_ptr<Statement> stmt = rowsFrom();
    if (!stmt->Ok()) return Failed("Import", failed + std::string(CRLF) + DatabaseFailure(db.Handle()));

    // The data file the rows make is measured as they are read (their values
    // are known no sooner), and the import stops at the budget. Free pages
    // hold no values and count for nothing.
    const uint64_t budget = ImportWriteBudget(sourceBytes);
    ImportedLayout layout;
    layout.SetColumns(static_cast<size_t>(columns));

    WorkFile out(work);
    if (!out.IsOpen()) return Failed("Import", failed + std::string(CRLF) + WorkFileFailure(work, errno));
    const auto notWritten = [&] {
        return Failed("Import", failed + std::string(CRLF) + WorkFileFailure(work, out.Error()));
    };
    // By column, what its values lost on their way into the code page.
    std::vector<CharacterLosses> losses(static_cast<size_t>(columns));
    Cp1252Changes changes;
    // By column, the NULs its values held (each written as a blank).
    std::vector<NulCharacters> nulLosses(static_cast<size_t>(columns));
    auto clean = [&changes](std::string text, size_t* nuls = nullptr) {
        text = Utf8ToCp1252Kept(text, &changes);
        const size_t blanked = BlankNulCharacters(text);
        if (nuls) *nuls = blanked;
        BlankControlCharacters(text);
        return text;
    };
    std::vector<std::string> names(static_cast<size_t>(columns));
    std::string line;
    for (int i = 0; i < columns; ++i) {
        if (i > 0) line.push_back('\t');
        names[static_cast<size_t>(i)] = clean(columnNames[static_cast<size_t>(i)]);
        AppendDelimitedField(line, names[static_cast<size_t>(i)], '\t', false);
    }
    line += CRLF;
    if (!out.Write(line)) return notWritten();
    // What became of a value that does not come back as it stands in the
    // table, by row and field.
    int64_t noted = 0;
    constexpr int64_t kMaxNotes = 1000;
    int64_t rows = 0;
    // A text of a table without row numbers was longer than the import
    // loads to read its first part.
    bool tooBigKeyed = false;
    auto note = [&](int field, const std::string& what) {
        if (++noted > kMaxNotes) return;
        notes += "Row" + Str(static_cast<double>(rows)) + " Field " + names[static_cast<size_t>(field)] +
                 " - " + what + std::string(CRLF) + std::string(CRLF);
    };
    const std::string cut =
        "The text was longer than " + IntegerText(kMaxTextField) + " characters and was cut.";
    const auto cutAt = [](uint64_t characters) {
        return "The text was longer than " + IntegerText(kMaxTextField) + " characters (it held " +
               IntegerText(static_cast<int64_t>(characters)) + ") and was cut.";
    };
    const std::string computedNone =
        "The database computes the value as it is read and gave none. The field was left empty.";
    // A text of `characters` characters (0: `utf8` is the whole text, and
    // they are counted there; else it may be its first part only): more
    // than a field holds are cut.
    auto putText = [&](int i, std::string_view utf8, uint64_t characters) {
        changes = {};
        const size_t keep = Utf8Prefix(utf8, static_cast<size_t>(kMaxTextField));
        if (characters == 0) characters = Utf8Characters(utf8);
        size_t nuls = 0;
        std::string value = clean(std::string(utf8.substr(0, keep)), &nuls);
        nulLosses[static_cast<size_t>(i)].Add(rows, nuls);
        // References are counted by the import that places the values, by
        // what of them it keeps; a reference is one character of the text
        // (and a malformed sequence, a '?' a byte, may make more of them).
        losses[static_cast<size_t>(i)].AddMalformed(rows, changes);
        const bool longer = characters > static_cast<uint64_t>(kMaxTextField);
        if (CutToCharacters(value, static_cast<size_t>(kMaxTextField)) || longer)
            note(i, longer ? cutAt(characters) : cut);
        // A text that begins with a blank is quoted, so that the delimited
        // import keeps its blanks.
        AppendDelimitedField(line, value, '\t', !value.empty() && value[0] == ' ');
        // A text's references beyond the widest field are written as '?'.
        if (value.size() > static_cast<size_t>(kMaxTextField))
            layout.FieldOfLength(static_cast<size_t>(i), static_cast<uint64_t>(kMaxTextField));
        else
            layout.Field(static_cast<size_t>(i), value);
    };
    auto put = [&](int i, sqlite3_value* v) {
        const size_t at = line.size();
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            line += IntegerText(sqlite3_value_int64(v));
            layout.Field(static_cast<size_t>(i), std::string_view(line).substr(at));
            break;
        case SQLITE_FLOAT: {
            const double number = sqlite3_value_double(v);
            if (!std::isfinite(number)) {
                note(i, std::string("The value ") +
                            (std::isnan(number) ? "NaN is not a number"
                             : number < 0       ? "-Inf is infinite"
                                                : "Inf is infinite") +
                            ", which a field cannot hold. The field was left empty.");
                break;
            }
            line += DatabaseNumberText(number);
            layout.Field(static_cast<size_t>(i), std::string_view(line).substr(at));
            break;
        }
        case SQLITE_TEXT: {
            // Read with its length: a NUL is a character of the text.
            const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
            putText(i, text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(v))) : "", 0);
            break;
        }
        case SQLITE_BLOB:
            note(i, "The value is binary data. The field was left empty.");
            break;
        default:
            // No value: an empty field. One the database computes as it
            // reads may have been too long for it.
            if (isComputed[static_cast<size_t>(i)]) note(i, computedNone);
            break;
        }
    };
    // A row with a text longer than the engine loads, read a field at a
    // time by its key: that text in part, straight from the file by the
    // row's number, or in a table without one, with the bound raised for
    // that value alone.
    const size_t partBytes = 4 * (static_cast<size_t>(kMaxTextField) + 1); // 32768 characters at most
    auto readAlone = [&]() -> bool {
        for (int i = 0; i < columns; ++i) {
            if (i > 0) line.push_back('\t');
            Statement one(db.Handle(), "SELECT " + read[static_cast<size_t>(i)] + from + keyEquals);
            if (!one.Ok()) return false;
            bindKey(one.Get());
            const int rc = sqlite3_step(one.Get());
            if (rc == SQLITE_ROW) {
                put(i, sqlite3_column_value(one.Get(), 0));
                continue;
            }
            if (rc != SQLITE_TOOBIG) return false;
            if (isComputed[static_cast<size_t>(i)]) {
                note(i, computedNone);
                continue;
            }
            if (rowid.empty()) {
                // Read again with the bound raised for this value alone: the
                // engine reads no part of a value of a table without row
                // numbers (nor any value of a row whose key is that long).
                // A text is cut as it is placed.
                sqlite3_reset(one.Get());
                sqlite3_limit(db.Handle(), SQLITE_LIMIT_LENGTH, kMaxKeyedValueBytes);
                const int again = sqlite3_step(one.Get());
                if (again == SQLITE_ROW) put(i, sqlite3_column_value(one.Get(), 0));
                sqlite3_limit(db.Handle(), SQLITE_LIMIT_LENGTH, kMaxValueBytes);
                if (again == SQLITE_ROW) continue;
                if (again == SQLITE_TOOBIG) tooBigKeyed = true;
                return false;
            }
            // Only a text is read in part (a binary value is never loaded).
            const std::string column = QuotedIdentifier(columnNames[static_cast<size_t>(i)]);
            Statement type(db.Handle(), "SELECT typeof(" + column + ")" + from + keyEquals);
            if (!type.Ok()) return false;
            bindKey(type.Get());
            if (sqlite3_step(type.Get()) != SQLITE_ROW ||
                std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(type.Get(), 0))) != "text")
                return false;
            if (!lastKey[0]) return false;
            sqlite3_blob* blob = nullptr;
            if (sqlite3_blob_open(db.Handle(), "main", table.c_str(),
                                  columnNames[static_cast<size_t>(i)].c_str(),
                                  sqlite3_value_int64(lastKey[0].get()), 0, &blob) != SQLITE_OK) {
                sqlite3_blob_close(blob);
                return false;
            }
            const size_t whole = static_cast<size_t>(sqlite3_blob_bytes(blob));
            std::string part(std::min(partBytes, whole), '\0');
            uint64_t characters = 0;
            const bool got =
                sqlite3_blob_read(blob, part.data(), static_cast<int>(part.size()), 0) == SQLITE_OK &&
                BlobCharacters(blob, whole, utf16, bigEndian, characters);
            sqlite3_blob_close(blob);
            if (!got) return false;
            // A UTF-8 part ends between two characters: one it would cut is
            // left out rather than counted as a malformed sequence.
            if (!utf16 && part.size() < whole) {
                size_t k = part.size();
                while (k > 0 && (static_cast<unsigned char>(part[k - 1]) & 0xC0) == 0x80)
                    --k;
                if (k > 0) {
                    const auto lead = static_cast<unsigned char>(part[k - 1]);
                    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                    if (k - 1 + need > part.size()) part.resize(k - 1);
                }
            }
            putText(i, utf16 ? Utf16ToUtf8(part, bigEndian) : part, characters);
        }
        return true;
    };
    const auto keepKey = [&](sqlite3_stmt* s) {
        lastKey.resize(key.size());
        for (size_t k = 0; k < key.size(); ++k)
            lastKey[k].reset(sqlite3_value_dup(sqlite3_column_value(s, static_cast<int>(k))));
    };
    int rc;
    for (;;) {
        rc = sqlite3_step(stmt->Get());
        line.clear();
        if (rc == SQLITE_ROW) {
            ++rows;
            keepKey(stmt->Get());
            for (int i = 0; i < columns; ++i) {
                if (i > 0) line.push_back('\t');
                put(i, sqlite3_column_value(stmt->Get(), first + i));
            }
        } else if (rc == SQLITE_TOOBIG && !key.empty()) {
            Statement next(db.Handle(), "SELECT " + keyList + from + (lastKey.empty() ? "" : keyAfter) +
                                            " ORDER BY " + keyList + " LIMIT 1");
            if (!next.Ok()) break;
            bindKey(next.Get());
            // The key is read whole, the row found again by it: a text key
            // longer than a value is read as far as a long text is.
            sqlite3_limit(db.Handle(), SQLITE_LIMIT_LENGTH, kMaxKeyedValueBytes);
            rc = sqlite3_step(next.Get());
            sqlite3_limit(db.Handle(), SQLITE_LIMIT_LENGTH, kMaxValueBytes);
            if (rc == SQLITE_TOOBIG) {
                ++rows;
                tooBigKeyed = true;
            }
            if (rc != SQLITE_ROW) break;
            ++rows;
            keepKey(next.Get());
            if (!readAlone()) {
                rc = tooBigKeyed ? SQLITE_TOOBIG : SQLITE_ERROR;
                break;
            }
            stmt = rowsFrom();
            if (!stmt->Ok()) {
                rc = SQLITE_ERROR;
                break;
            }
        } else {
            break;
        }
        // A row of one field without a value stays a record.
        if (columns == 1 && line.empty()) line = "\"\"";
        line += CRLF;
        layout.EndRecord();
        if (layout.DataBytes() > budget)
            return Failed("Import",
                          failed + std::string(CRLF) +
                              ImportBudgetRefusal("The table's rows read so far make", layout.Columns(),
                                                  layout.Records(), layout.DataBytes(), sourceBytes,
                                                  kDatabaseSource));
        // Stop is heard after every row (a row may take long to compute).
        if (control.StopRequested())
            return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");
        if (!out.Write(line)) return notWritten();
    }
    if (rc == SQLITE_TOOBIG)
        return Failed("Import", failed + std::string(CRLF) + "A value in row" +
                                    Str(static_cast<double>(tooBigKeyed ? rows : rows + 1)) +
                                    " of the table is longer than the " +
                                    IntegerText(tooBigKeyed ? kMaxKeyedValueBytes : kMaxValueBytes) +
                                    " bytes the import reads of a value.");
    if (rc == SQLITE_INTERRUPT || control.StopRequested())
        return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");
    if (rc != SQLITE_DONE) return Failed("Import", failed + std::string(CRLF) + DatabaseFailure(db.Handle()));
    if (!out.Close()) return notWritten();
    if (noted > kMaxNotes)
        notes += "And " + IntegerText(noted - kMaxNotes) + " more values like these." + std::string(CRLF) +
                 std::string(CRLF);
    // What the fields lost comes first: a note or two a field.
    VariableNotes lossNotes;
    for (size_t i = 0; i < losses.size(); ++i) {
        const auto where = [&](int64_t row) {
            return "Row" + Str(static_cast<double>(row)) + " Field " + names[i] + " - ";
        };
        lossNotes.Add(CharacterLossNotes(losses[i], where) + NulCharacterNote(nulLosses[i], where));
    }
    notes.insert(0, lossNotes.Text());
    return ConverterOutcome{};
}

// A database import's reading of its table, on a thread of its own: a row
// the database computes may take SQLite minutes in one step that nothing
// interrupts, and the import must still answer Stop. The thread owns this
// (with the import, while it waits); an import stopped while a row is being
// computed leaves the thread to end on its own, writing nothing more.
struct TableRead {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    StopControl stop;
    sqlite3* db = nullptr; // while the reader has it open, for an interrupt
    // Empty Message and TableChoices: the work file is complete, `notes`
    // say what became of its values.
    ConverterOutcome outcome;
    std::string notes;
    // What the database's pages in use take, for the budget of an import
    // into an existing study.
    uint64_t sourceBytes = 0;
};

// Reads `requestedTable` of the database at `path` (or its only table) into
// the tab-delimited file `work`, with its field names first.
void ReadTable(TableRead& state, const std::string& path, const std::string& requestedTable,
               const std::string& work) {
    const std::string failed = "Import failed!";
    const StopControl& control = state.stop;
    const auto stopped = [&] {
        return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");
    };
    // One connection reads the table names and then the table: the schema
    // is read once.
    Database db;
    struct Forget {
        TableRead& state;
        ~Forget() {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.db = nullptr;
        }
    } forget{state};
    const auto publish = [&state](sqlite3* handle) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.db = handle;
    };
    if (!db.OpenForeign(path, &control, publish)) {
        state.outcome = control.StopRequested()
                            ? stopped()
                            : Failed("Import", failed + std::string(CRLF) + DatabaseFailure(db.Handle()));
        return;
    }
    std::vector<std::string> tables;
    {
        Statement stmt(db.Handle(),
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                       "ESCAPE '\\' ORDER BY rowid");
        int rc = SQLITE_ERROR;
        if (stmt.Ok())
            while ((rc = sqlite3_step(stmt.Get())) == SQLITE_ROW)
                tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.Get(), 0)));
        if (rc != SQLITE_DONE && !control.StopRequested()) {
            state.outcome = Failed("Import", failed + std::string(CRLF) + DatabaseFailure(db.Handle()));
            return;
        }
    }
    if (control.StopRequested()) {
        state.outcome = stopped();
        return;
    }
    if (tables.empty()) {
        state.outcome = Failed("Import", failed + std::string(CRLF) + "The database holds no table.");
        return;
    }
    std::string table;
    if (tables.size() == 1 && requestedTable.empty()) {
        table = tables[0];
    } else {
        // A name is listed with what the code page lacks as references,
        // so that names differing only there stay apart.
        size_t named = 0;
        for (const std::string& t : tables)
            if (Utf8ToCp1252Kept(t) == requestedTable && named++ == 0) table = t;
        if (named > 1) {
            state.outcome =
                Failed("Import", failed + std::string(CRLF) + "The database holds " +
                                     IntegerText(static_cast<int64_t>(named)) + " tables named \"" +
                                     requestedTable + "\"; the import cannot tell which of them is meant.");
            return;
        }
        if (table.empty()) {
            ConverterOutcome o;
            o.Title = "Import";
            for (const std::string& t : tables)
                o.TableChoices.push_back(Utf8ToCp1252Kept(t));
            state.outcome = std::move(o);
            return;
        }
    }
    state.sourceBytes = BytesInUse(db, path);
    state.outcome = ReadTableRows(db, table, state.sourceBytes, work, state.notes, control);
}

} // namespace

ConverterOutcome ImportDatabase(const ConverterRequest& request, const ConverterSettings& settings,
                                TaskControl& control) {
    const std::string failed = "Import failed!";
    const std::string path = CompleteName(request.External, settings.ProjectPath);
    if (!PathExists(path)) return Failed("Import", failed);
    // A named pipe or a device is named for what it is (SQLite refuses it too).
    if (int fd = -1; FileResult r = OpenRegularFile(path, O_RDONLY, fd))
        ::close(fd);
    else
        return Failed("Import", failed + std::string(CRLF) + r.Message);
    ImportWorkFiles workFiles(settings.ProjectPath);
    std::string workError;
    const std::string work = workFiles.Make(&workError);
    if (work.empty()) return Failed("Import", failed + std::string(CRLF) + workError);

    auto state = std::make_shared<TableRead>();
    std::thread reader([state, path, table = request.Table, work] {
        ReadTable(*state, path, table, work);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->finished.notify_all();
    });
    // The import waits for the reader, hearing Stop as it waits: SQLite is
    // interrupted, and a reader that does not end within a moment (a row
    // the database computes in one long step) is left to end on its own.
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point givenUp{};
        std::unique_lock<std::mutex> lock(state->mutex);
        while (!state->done) {
            state->finished.wait_for(lock, std::chrono::milliseconds(50));
            if (state->done) break;
            if (control.StopRequested() && !state->stop.StopRequested()) {
                state->stop.RequestStop();
                givenUp = Clock::now() + std::chrono::milliseconds(500);
            }
            // (Again at each turn: the reader may have opened the database
            // since.)
            if (state->stop.StopRequested() && state->db) sqlite3_interrupt(state->db);
            if (state->stop.StopRequested() && Clock::now() >= givenUp) break;
        }
        if (!state->done) {
            lock.unlock();
            reader.detach();
            return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");
        }
    }
    reader.join();
    if (!state->outcome.Message.empty() || !state->outcome.TableChoices.empty()) return state->outcome;
    if (control.StopRequested())
        return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");

    ConverterRequest next = request;
    next.External = work;
    next.Measured = true;
    next.MeasuredWhat = "The table makes";
    next.MeasuredSourceBytes = state->sourceBytes;
    next.MeasuredSource = kDatabaseSource;
    next.Header = true; // the first line holds the field names
    // Its other lines are the table's rows, each field named by its column.
    next.CountReferences = true;
    next.NoteWhere = [](int64_t line, size_t, std::string_view name) {
        return (line <= 1 ? std::string() : "Row" + Str(static_cast<double>(line - 1)) + " ") + "Field " +
               std::string(name) + " - ";
    };
    ConverterSettings cp1252 = settings;
    cp1252.Encoding = TextEncoding::Windows1252;
    ConverterOutcome o = ImportDelimited('\t', next, cp1252, control);
    AddReportNotes(o, state->notes, settings.ProjectPath);
    return o;
}
