#include "utilities/importexport/DatabaseFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/DataFileReader.h"
#include "utilities/importexport/DelimitedText.h"

namespace {

constexpr int kVariablesPerTable = 250;
constexpr int64_t kProgressEvery = 4096;

class Database {
public:
    ~Database() {
        if (db_) sqlite3_close_v2(db_);
    }
    bool Open(const std::string& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) return false;
        sqlite3_busy_timeout(db_, 2000);
        return true;
    }
    bool Exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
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
    if (static_cast<unsigned char>(text[0]) < 65) text.insert(0, "Q");
    if (text.size() > 26) text.resize(26);
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 48 || std::string_view(":;<=>?@[\\]^").find(c) != std::string_view::npos) c = '_';
    }
    return text;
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
            create += QuotedIdentifier(Cp1252ToUtf8(cb.VarNames[v])) + " " + types[static_cast<size_t>(v)];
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
                value = Trim(reader.Field(static_cast<size_t>(v - first)));
                if (value.empty()) continue; // no value
                const std::string& type = types[static_cast<size_t>(v)];
                if (type == "TEXT") {
                    const std::string text = Cp1252ToUtf8(value);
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
                    sqlite3_bind_double(s, param, Val(value));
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
    if (!db.Open(path, SQLITE_OPEN_READONLY)) return names;
    Statement stmt(
        db.Handle(),
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY rowid");
    if (!stmt.Ok()) return names;
    while (sqlite3_step(stmt.Get()) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.Get(), 0)));
    return names;
}

ConverterOutcome ImportDatabase(const ConverterRequest& request, const ConverterSettings& settings,
                                TaskControl& control) {
    const std::string failed = "Import failed!";
    const std::string path = CompleteName(request.External, settings.ProjectPath);
    if (!PathExists(path)) return Failed("Import", failed);
    const std::vector<std::string> tables = DatabaseTableNames(path);
    if (tables.empty()) return Failed("Import", failed);
    std::string table;
    if (tables.size() == 1 && request.Table.empty()) {
        table = tables[0];
    } else {
        for (const std::string& t : tables)
            if (Utf8ToCp1252(t) == request.Table) table = t;
        if (table.empty()) {
            ConverterOutcome o;
            o.Title = "Import";
            for (const std::string& t : tables)
                o.TableChoices.push_back(Utf8ToCp1252(t));
            return o;
        }
    }
    Database db;
    if (!db.Open(path, SQLITE_OPEN_READONLY)) return Failed("Import", failed);
    // The name is one of the file's own tables, quoted as an identifier.
    Statement stmt(db.Handle(), "SELECT * FROM " + QuotedIdentifier(table));
    if (!stmt.Ok()) return Failed("Import", failed);
    const int columns = sqlite3_column_count(stmt.Get());

    const std::string work = MakeWorkFile(settings.ProjectPath, ".import-");
    if (work.empty()) return Failed("Import", failed);
    struct RemoveWork {
        std::string path;
        ~RemoveWork() { std::remove(path.c_str()); }
    } removeWork{work};
    SafeFileWriter out;
    if (!out.Open(work, Durability::RenameOnly)) return Failed("Import", failed);
    auto clean = [](std::string text) {
        text = Utf8ToCp1252(text);
        BlankControlCharacters(text);
        return text;
    };
    std::string line;
    for (int i = 0; i < columns; ++i) {
        if (i > 0) line.push_back('\t');
        const char* name = sqlite3_column_name(stmt.Get(), i);
        AppendDelimitedField(line, clean(name ? name : ""), '\t', false);
    }
    line += CRLF;
    if (!out.Write(line)) return Failed("Import", failed);
    int64_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt.Get())) == SQLITE_ROW) {
        line.clear();
        for (int i = 0; i < columns; ++i) {
            if (i > 0) line.push_back('\t');
            sqlite3_stmt* s = stmt.Get();
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_INTEGER:
                line += IntegerText(sqlite3_column_int64(s, i));
                break;
            case SQLITE_FLOAT:
                line += NumberToText(sqlite3_column_double(s, i));
                break;
            case SQLITE_TEXT: {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                AppendDelimitedField(line, clean(text ? text : ""), '\t', false);
                break;
            }
            default:
                break; // no value, or a blob: an empty field
            }
        }
        line += CRLF;
        if (!out.Write(line)) return Failed("Import", failed);
        if (++rows % kProgressEvery == 0 && control.StopRequested())
            return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");
    }
    if (rc != SQLITE_DONE || !out.Commit()) return Failed("Import", failed);
    db.Close();

    ConverterRequest next = request;
    next.External = work;
    next.Header = true; // the first line holds the field names
    ConverterSettings cp1252 = settings;
    cp1252.Encoding = TextEncoding::Windows1252;
    return ImportDelimited('\t', next, cp1252, control);
}
