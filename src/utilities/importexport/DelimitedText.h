#pragma once
// Delimited text (tab- or comma-separated, RFC 4180 quoting) in both
// directions, and the import that every tabular import ends in: a text file
// becomes a study's codebook and fixed-column data file.

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "base/Encoding.h"
#include "utilities/importexport/ConverterCommon.h"

// The fields of one record: views into the reader's buffer where a field is
// its text as it stands, else into `owned`; valid until the next record.
// The first `count` views are the record's (the list keeps the size of the
// widest record so far, so that a record's fields are stored without a
// test of its size each).
struct RecordFields {
    std::vector<std::string_view> views;
    size_t count = 0;
    // Every field is without blanks around it (a record of plain fields).
    bool trimmed = false;
    std::vector<std::string> owned;
    std::vector<size_t> ownedAt;
    // The fields of a file read as UTF-8 that held what Windows-1252 lacks
    // or bytes that are no UTF-8, and what became of them.
    struct Changed {
        size_t field;
        Cp1252Changes changes;
    };
    std::vector<Changed> changed;
    // The fields that held NUL characters (a UTF-16 file's), each now a
    // blank, and how many; kept as they are by a reader that has met none.
    struct Nuls {
        size_t field;
        size_t count;
    };
    std::vector<Nuls> nuls;
    size_t size() const { return count; }
    std::string_view operator[](size_t i) const { return views[i]; }
};

// The most columns an import takes: the variables a study holds.
inline constexpr int kMaxImportColumns = 2000;

// Reads the records of a delimited text file one at a time, in a buffer of
// fixed size: a quoted field may hold the delimiter, doubled quotes and line
// breaks. Empty lines are no records; a Ctrl-Z ends the text. A file that
// begins with UTF-8's byte-order mark is read as UTF-8 whatever the encoding
// asked for, and one that begins with UTF-16's (FF FE or FE FF) as UTF-16. A
// file that holds a NUL byte without a byte-order mark is refused: it is no
// text of one byte a character. A NUL character of a file with a mark is a
// blank in its field, and counted (RecordFields::nuls).
class DelimitedReader {
public:
    DelimitedReader() = default;
    ~DelimitedReader();
    DelimitedReader(const DelimitedReader&) = delete;
    DelimitedReader& operator=(const DelimitedReader&) = delete;

    bool Open(const std::string& path, char delimiter, TextEncoding encoding);
    // Reads the file again from its start, from the same descriptor (a file
    // put in the name's place meanwhile is not read), the bytes the reading
    // so far took and no more.
    bool Rewind();
    // The file's size or time of change is no longer what it was when it was
    // opened: it was written in its place meanwhile.
    bool Changed() const;
    // The number of a UTF-16 file's last byte when that byte is odd (half a
    // unit, left out); 0 otherwise. Known at the file's end.
    uint64_t OddLastByte() const { return oddLastByte_; }
    // The file is read as UTF-16 (known once its first part is read).
    bool Utf16() const { return utf16_; }
    // The next record's fields, each trimmed of blanks; in an unquoted field
    // a double quote becomes an apostrophe.
    bool Next(RecordFields& fields);
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    // Why the file is refused as no text; empty for a failure to read it.
    const std::string& Refusal() const { return refusal_; }
    uint64_t BytesRead() const { return std::min(consumed_, total_); }
    uint64_t TotalBytes() const { return total_; }

private:
    bool Fill();
    bool FillUtf16();
    // Reads at most `want` bytes into `into` (`got` of them; the file's end
    // noted); false, with the system's error, on a failure.
    bool ReadSome(char* into, size_t want, size_t& got);
    // Decodes the UTF-16 bytes held in raw_ into the buffer as UTF-8; a unit
    // or pair not yet whole waits in the decoder unless the file has ended.
    void DecodeUtf16();
    // Writes the record's NUL characters as blanks and lists them.
    static void BlankNuls(RecordFields& fields);
    int fd_ = -1;
    char delimiter_ = '\t';
    std::array<uint8_t, 256> classes_{};
    TextEncoding encoding_ = TextEncoding::Windows1252, askedEncoding_ = TextEncoding::Windows1252;
    std::string buffer_;
    size_t begin_ = 0, end_ = 0;
    bool eof_ = false, ended_ = false, failed_ = false, first_ = true;
    bool utf16_ = false, utf16Finished_ = false;
    // The file begins with UTF-8's byte-order mark.
    bool utf8Marked_ = false;
    // The text read so far held a NUL character.
    bool nulSeen_ = false;
    // A unit that is no character becomes a byte no UTF-8 holds, read as
    // '?' and counted.
    Utf16ToUtf8 utf16Text_{false, "\xFF"};
    std::string raw_;
    uint64_t consumed_ = 0, total_ = 0, fileRead_ = 0, oddLastByte_ = 0;
    // The most bytes read from the file (a second reading's).
    uint64_t limit_ = UINT64_MAX;
    struct timespec modified_ {};
    std::string error_, refusal_;
};

// Splits one line as the reader does (for tests and callers holding text).
std::vector<std::string> SplitDelimitedLine(std::string_view line, char delimiter);

// A value written as a delimited field: quoted (quotes doubled) when it holds
// the delimiter, a quote, a line break, or, for text fields of comma files
// with QuoteAlphaFields, always.
void AppendDelimitedField(std::string& out, std::string_view value, char delimiter, bool quoteAlways);

// The study's codebook and data file written as a delimited text file.
ConverterOutcome ExportDelimited(char delimiter, const ConverterRequest& request,
                                 const ConverterSettings& settings, TaskControl& control);

// A delimited text file read into a study: a new codebook measured from the
// file, or the existing one filled; the data file written anew or appended to.
ConverterOutcome ImportDelimited(char delimiter, const ConverterRequest& request,
                                 const ConverterSettings& settings, TaskControl& control);

// The text of a number written with a digit mask of the given width and
// decimals: exactly `decimals` digits after the point, no 0 before the point
// of a value between -1 and 1 (".5"), zero as "0" without decimals.
std::string MaskedNumber(double value, int decimals);
