#pragma once
// What a foreign file (a workbook, a database) may make an import write, and
// the size of the data file its values make. A study's records are of fixed
// width, so a few cells can ask for a data file of gigabytes: one value far
// down and to the right makes a grid of empty fields, one long text makes
// every record as wide. The import measures the data file before it writes
// (a workbook) or while it reads (a database, whose values are known only as
// they are read) and refuses what passes the budget.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The data file an import may make: up to 100 MB from any file, more only
// while it stays within kImportSizeMultiple times the file's own size.
// Deflate packs at most about 1,000 bytes into one, so the text a workbook
// holds is at most about 1,000 times the file (a database stores its values
// at their length, less than that); a data file beyond the multiple is made
// of the padding of fixed-width records, not of values the file holds. A real
// workbook of that much data is itself large; a file of a few kilobytes is
// not.
inline constexpr uint64_t kImportFloorBytes = 100'000'000;
inline constexpr uint64_t kImportSizeMultiple = 1000;
uint64_t ImportWriteBudget(uint64_t sourceBytes);
// The size of the file read (0 when it cannot be found).
uint64_t ForeignFileBytes(const std::string& path);

// Measures the data file the delimited import makes of an import text file
// written field by field (each field's text as it is written, before any
// quoting): every variable at least one character wide, a text as wide as
// its longest value, a number as wide as its longest text or its most whole
// digits, the point and its most decimals; each record as wide as the
// widths together, CR LF after it.
class ImportedLayout {
public:
    // A field of the current record, columns from 0.
    void Field(size_t column, std::string_view text);
    // A field known only by its length, measured as a text that long.
    void FieldOfLength(size_t column, uint64_t length);
    // Ends a record (a data record, not the line of names).
    void EndRecord() { ++records_; }
    void SetColumns(size_t columns);
    void SetRecords(int64_t records) { records_ = records; }
    size_t Columns() const { return columns_.size(); }
    int64_t Records() const { return records_; }
    uint64_t RecordLength() const { return recordLength_; }
    uint64_t DataBytes() const { return static_cast<uint64_t>(records_) * (recordLength_ + 2); }

private:
    struct Column {
        uint64_t longest = 1;
        uint64_t wholeDigits = 0;
        uint64_t decimals = 0;
        bool text = false;
        uint64_t Width() const;
    };
    std::vector<Column> columns_;
    int64_t records_ = 0;
    uint64_t recordLength_ = 0;
};

// What the budget of an import is measured on, as its refusal names it:
// "From <before> 880 <unit> the import makes at most ... (100 MB, or 1000
// times <multipleOf> when that is more)."
struct ImportSource {
    const char* before = "a file of";
    const char* unit = "bytes";
    const char* multipleOf = "the file's size";
};

// What a source of `sourceBytes` may make: "From a file of 880 bytes the
// import makes at most ... when that is more)."
std::string ImportAllowance(uint64_t sourceBytes, const ImportSource& source = {});

// The refusal of a file whose data file passes the budget: what makes it
// ("The worksheet makes"), its figures and what a source of its size may make.
std::string ImportBudgetRefusal(const std::string& what, size_t variables, int64_t records, uint64_t bytes,
                                uint64_t sourceBytes, const ImportSource& source = {});

// A NUL character in what a foreign file holds (a database's text, a UTF-16
// file's line, a workbook's cell) is a character like the other control
// characters: it is written as a blank and counted in the report, never
// taken as the end of its text and never kept in a name. Every import
// applies this one rule.

// Writes each NUL of `size` bytes at `text` as a blank; how many there were.
size_t BlankNulCharacters(char* text, size_t size);
inline size_t BlankNulCharacters(std::string& text) {
    return BlankNulCharacters(text.data(), text.size());
}

// The NULs of one variable's values: how many, in how many values, and the
// record of the first value that held one.
struct NulCharacters {
    int64_t characters = 0, values = 0, first = 0;
    void Add(int64_t record, size_t nuls);
};

// "1 NUL character (code 0), written as a blank" or its plural: what a name
// or a header held.
std::string NulCharactersText(int64_t characters);

// The note on a variable's NULs, begun by `where`(the first record) ("Row 3
// Field a - ") and ended by CR LF CR LF; empty without NULs.
std::string NulCharacterNote(const NulCharacters& nuls, const std::function<std::string(int64_t)>& where);
