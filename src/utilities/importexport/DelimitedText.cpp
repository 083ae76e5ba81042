#include "utilities/importexport/DelimitedText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/Encoding.h"
#include "base/FileCommit.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/DataFileReader.h"
#include "utilities/importexport/ImportBudget.h"

namespace {

constexpr char kEndMark = 26;
constexpr size_t kInitialBuffer = size_t{1} << 20;
constexpr int kMaxColumns = kMaxImportColumns;
// The widest text field a study keeps.
constexpr int kMaxTextField = 32767;

void TrimBlanks(std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    if (e != text.size()) text.resize(e);
    if (b != 0) text.erase(0, b);
}

void FinishField(std::string& field, bool quoted, TextEncoding encoding, RecordFields& fields, size_t index) {
    bool quoteSeen = quoted, ascii = true;
    for (char& c : field) {
        if (c == '"' && !quoteSeen) {
            c = '\'';
            quoteSeen = true;
        }
        if (static_cast<unsigned char>(c) >= 128) ascii = false;
    }
    // A quoted field is its text as written: blanks inside the quotes are
    // the value's own (a text field's leading blank survives the round trip).
    if (!quoted) TrimBlanks(field);
    if (encoding == TextEncoding::Utf8 && !ascii) {
        Cp1252Changes changes;
        field = Utf8ToCp1252Kept(field, &changes);
        if (changes.referenced != 0 || changes.malformed != 0) fields.changed.push_back({index, changes});
    }
}

enum class Parse { Record, Empty, End, NeedMore };

// Byte classes of the field scan, one table lookup a byte: a byte that ends
// a field, and one that keeps a field from being taken as it stands (a
// quote, a byte above 127).
constexpr uint8_t kEndsField = 1, kNeedsFinish = 2;

std::array<uint8_t, 256> ByteClassesFor(char delimiter) {
    std::array<uint8_t, 256> classes{};
    for (int c = 128; c < 256; ++c)
        classes[static_cast<size_t>(c)] = kNeedsFinish;
    classes[static_cast<unsigned char>('"')] = kNeedsFinish;
    for (const char c : {delimiter, '\n', '\r', kEndMark})
        classes[static_cast<unsigned char>(c)] = kEndsField;
    return classes;
}

// Bits of 64 bytes: delimiters; line ends (CR, LF, the end mark); bytes
// that need FinishField (a quote, a byte above 127); blanks.
struct BlockMasks {
    uint64_t delimiters = 0, lineEnds = 0, odd = 0, blanks = 0;
};

BlockMasks ClassifyBlock(const char* s, char delimiter, const std::array<uint8_t, 256>& classes) {
    BlockMasks m;
#if defined(__SSE2__)
    (void)classes;
    const __m128i delimiters = _mm_set1_epi8(delimiter), lineFeed = _mm_set1_epi8('\n'),
                  carriageReturn = _mm_set1_epi8('\r'), endMark = _mm_set1_epi8(kEndMark),
                  quote = _mm_set1_epi8('"'), blank = _mm_set1_epi8(' ');
    auto bits = [](__m128i x) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(x))); };
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i));
        const int shift = 16 * i;
        m.delimiters |= bits(_mm_cmpeq_epi8(x, delimiters)) << shift;
        m.lineEnds |=
            bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, lineFeed), _mm_cmpeq_epi8(x, carriageReturn)),
                              _mm_cmpeq_epi8(x, endMark)))
            << shift;
        // A byte above 127 has its high bit set: movemask takes it as it is.
        m.odd |= bits(_mm_or_si128(_mm_cmpeq_epi8(x, quote), x)) << shift;
        m.blanks |= bits(_mm_cmpeq_epi8(x, blank)) << shift;
    }
#else
    for (unsigned i = 0; i < 64; ++i) {
        const char c = s[i];
        const uint64_t bit = uint64_t{1} << i;
        if (c == delimiter)
            m.delimiters |= bit;
        else if (classes[static_cast<unsigned char>(c)] & kEndsField)
            m.lineEnds |= bit;
        if (classes[static_cast<unsigned char>(c)] & kNeedsFinish) m.odd |= bit;
        if (c == ' ') m.blanks |= bit;
    }
#endif
    return m;
}

// A record of plain fields (no quote, no byte above 127) read from its masks
// alone: each field is the text between two delimiters, without the blanks
// around it. False, with `p` as it was, for any other record or one that
// reaches within 64 bytes of `end` (ParseRecord's byte-wise way reads those).
bool PlainRecord(const char* text, size_t& p, size_t end, char delimiter,
                 const std::array<uint8_t, 256>& classes, RecordFields& fields, bool& endMark) {
    size_t count = 0;
    size_t start = p;
    bool blanks = false;
    std::vector<std::string_view>& views = fields.views;
    std::string_view* out = views.data();
    size_t room = views.size();
    const auto grow = [&]() {
        views.resize(std::max<size_t>(16, 2 * room));
        out = views.data();
        room = views.size();
    };
    for (size_t block = p; block + 64 <= end; block += 64) {
        const BlockMasks m = ClassifyBlock(text + block, delimiter, classes);
        // The bits before the line end, or all of them.
        const uint64_t before = m.lineEnds != 0 ? (m.lineEnds & (0 - m.lineEnds)) - 1 : ~uint64_t{0};
        if ((m.odd & before) != 0) return false;
        if ((m.blanks & before) != 0) blanks = true;
        for (uint64_t d = m.delimiters & before; d != 0; d &= d - 1) {
            const size_t at = block + static_cast<size_t>(__builtin_ctzll(d));
            if (__builtin_expect(count == room, 0)) grow();
            out[count++] = std::string_view(text + start, at - start);
            start = at + 1;
        }
        if (m.lineEnds == 0) continue;
        const size_t at = block + static_cast<size_t>(__builtin_ctzll(m.lineEnds));
        if (count == room) grow();
        out[count++] = std::string_view(text + start, at - start);
        fields.count = count;
        fields.trimmed = true;
        if (blanks)
            for (size_t i = 0; i < count; ++i) {
                std::string_view& v = out[i];
                while (!v.empty() && v.front() == ' ')
                    v.remove_prefix(1);
                while (!v.empty() && v.back() == ' ')
                    v.remove_suffix(1);
            }
        if (text[at] == kEndMark) {
            endMark = true;
            p = at;
        } else if (text[at] == '\r') {
            if (at + 1 >= end) return false; // a line feed may follow in the next part
            p = at + (text[at + 1] == '\n' ? 2 : 1);
        } else {
            p = at + 1;
        }
        return true;
    }
    return false;
}

// Finds the end of each unquoted field 64 bytes at a time: a mask of the
// bytes that end a field and one of the bytes that need FinishField, so that
// a field costs one bit search instead of a test per byte.
class FieldScanner {
public:
    FieldScanner(const char* text, size_t end, char delimiter, const std::array<uint8_t, 256>& classes)
        : text_(text), end_(end), delimiter_(delimiter), classes_(classes) {}

    // The first byte at or after `k` that ends a field (or `end`); `odd`
    // set when a byte before it needs FinishField.
    size_t FieldEnd(size_t k, bool& odd) {
        for (;;) {
            if (k < blockStart_ || k >= blockStart_ + 64) {
                if (k + 64 > end_) return ScalarEnd(k, odd);
                Classify(k);
            }
            const unsigned shift = static_cast<unsigned>(k - blockStart_);
            const uint64_t stops = stops_ >> shift;
            const uint64_t others = odd_ >> shift;
            if (stops != 0) {
                const auto n = static_cast<unsigned>(__builtin_ctzll(stops));
                if ((others & ((uint64_t{1} << n) - 1)) != 0) odd = true;
                return k + n;
            }
            if (others != 0) odd = true;
            k = blockStart_ + 64;
        }
    }

private:
    size_t ScalarEnd(size_t k, bool& odd) const {
        while (k < end_) {
            const uint8_t c = classes_[static_cast<unsigned char>(text_[k])];
            if (c & kEndsField) break;
            if (c & kNeedsFinish) odd = true;
            ++k;
        }
        return k;
    }

    void Classify(size_t at) {
        blockStart_ = at;
        const BlockMasks m = ClassifyBlock(text_ + at, delimiter_, classes_);
        stops_ = m.delimiters | m.lineEnds;
        odd_ = m.odd;
    }

    const char* text_;
    size_t end_;
    char delimiter_;
    const std::array<uint8_t, 256>& classes_;
    size_t blockStart_ = static_cast<size_t>(-1) / 2;
    uint64_t stops_ = 0, odd_ = 0;
};

// One record from text[p, end); `final`: nothing follows the text. A field
// that is its text as it stands is a view into `text`; the others are made
// in `fields.owned` (strings reused from record to record).
Parse ParseRecord(const char* text, size_t& p, size_t end, bool final, char delimiter,
                  const std::array<uint8_t, 256>& classes, TextEncoding encoding, RecordFields& fields,
                  bool& endMark) {
    size_t count = 0;
    size_t ownedCount = 0;
    std::vector<std::string_view>& views = fields.views;
    fields.changed.clear();
    auto finish = [&](Parse r) {
        if (r != Parse::Record) count = 0;
        fields.count = count;
        fields.trimmed = false; // a quoted field keeps its blanks
        // Views of made fields are taken last: the strings move when the
        // list grows.
        for (size_t i = 0; i < ownedCount && r == Parse::Record; ++i)
            views[fields.ownedAt[i]] = fields.owned[i];
        return r;
    };
    auto ownedField = [&]() -> std::string& {
        if (ownedCount == fields.owned.size()) {
            fields.owned.emplace_back();
            fields.ownedAt.emplace_back();
        }
        fields.ownedAt[ownedCount] = count;
        std::string& s = fields.owned[ownedCount++];
        s.clear();
        return s;
    };
    if (p >= end) return finish(final ? Parse::End : Parse::NeedMore);
    if (text[p] == kEndMark) return finish(Parse::End);
    if (text[p] == '\n') {
        ++p;
        return finish(Parse::Empty);
    }
    if (text[p] == '\r') {
        if (p + 1 >= end && !final) return finish(Parse::NeedMore);
        p += (p + 1 < end && text[p + 1] == '\n') ? 2 : 1;
        return finish(Parse::Empty);
    }
    if (PlainRecord(text, p, end, delimiter, classes, fields, endMark)) return Parse::Record;
    FieldScanner scanner(text, end, delimiter, classes);
    size_t at = p;
    for (;;) {
        if (count == views.size()) views.emplace_back();
        size_t q = at;
        while (q < end && text[q] == ' ')
            ++q;
        size_t k;
        if (q < end && text[q] == '"') {
            std::string& field = ownedField();
            size_t i = q + 1;
            bool closed = false;
            while (i < end) {
                const char* found = static_cast<const char*>(std::memchr(text + i, '"', end - i));
                if (!found) break;
                const size_t j = static_cast<size_t>(found - text);
                field.append(text + i, j - i);
                if (j + 1 >= end && !final) return finish(Parse::NeedMore);
                if (j + 1 < end && text[j + 1] == '"') {
                    field.push_back('"');
                    i = j + 2;
                    continue;
                }
                i = j + 1;
                closed = true;
                break;
            }
            if (!closed) {
                if (!final) return finish(Parse::NeedMore);
                // A quote never closed: the rest of the text is the field.
                field.assign(text + q + 1, end - q - 1);
                i = end;
            }
            k = i;
            while (k < end && (classes[static_cast<unsigned char>(text[k])] & kEndsField) == 0)
                ++k;
            if (k >= end && !final) return finish(Parse::NeedMore);
            FinishField(field, true, encoding, fields, count);
        } else {
            bool odd = false;
            k = scanner.FieldEnd(q, odd);
            if (k >= end && !final) return finish(Parse::NeedMore);
            if (!odd) {
                // No quote and no byte above 127: only the blanks go.
                size_t last = k;
                while (last > q && text[last - 1] == ' ')
                    --last;
                views[count] = std::string_view(text + q, last - q);
            } else {
                std::string& field = ownedField();
                field.assign(text + at, k - at);
                FinishField(field, false, encoding, fields, count);
            }
        }
        ++count;
        if (k < end && text[k] == delimiter) {
            at = k + 1;
            continue;
        }
        if (k < end && text[k] == '\r') {
            if (k + 1 >= end && !final) return finish(Parse::NeedMore);
            k += (k + 1 < end && text[k + 1] == '\n') ? 2 : 1;
        } else if (k < end && text[k] == '\n') {
            ++k;
        } else if (k < end && text[k] == kEndMark) {
            endMark = true;
        }
        p = k;
        return finish(Parse::Record);
    }
}

std::string NumberText(double value) {
    return Str(value);
}

// Counts a record's NULs by variable: a value's as its variable's; the
// header's of a new study as its name's (an existing study's names stay).
[[gnu::cold, gnu::noinline]] void CountNuls(const RecordFields& fields, int64_t line, bool headerLine,
                                            bool newNames, std::vector<NulCharacters>& values,
                                            std::vector<size_t>& names) {
    for (const RecordFields::Nuls& n : fields.nuls) {
        if (n.field >= values.size()) continue; // refused whole
        if (!headerLine)
            values[n.field].Add(line, n.count);
        else if (newNames)
            names[n.field] = n.count;
    }
}

// A decimal in CanonicalDecimal's form rounded half away from zero to
// `decimals` places, in that form again.
std::string RoundedDecimal(std::string exact, int decimals) {
    const bool negative = !exact.empty() && exact[0] == '-';
    if (negative) exact.erase(0, 1);
    const size_t point = exact.find('.');
    std::string whole = exact.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : exact.substr(point + 1);
    // Rounded half away from zero, as the written text is.
    if (fraction.size() > static_cast<size_t>(decimals)) {
        const bool up = fraction[static_cast<size_t>(decimals)] >= '5';
        fraction.resize(static_cast<size_t>(decimals));
        std::string digits = whole + fraction;
        for (size_t i = digits.size(); up; --i) {
            if (i == 0) {
                digits.insert(0, "1");
                break;
            }
            if (digits[i - 1] == '9') {
                digits[i - 1] = '0';
                continue;
            }
            ++digits[i - 1];
            break;
        }
        whole = digits.substr(0, digits.size() - fraction.size());
        fraction = digits.substr(digits.size() - fraction.size());
    }
    if (whole.empty() && fraction.empty()) return "0";
    return CanonicalDecimal((negative ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction));
}

// Whether `written`, a number's text after Val, lost digits of the plain
// decimal `v` beyond its rounding to `decimals`: a double holds 15 digits
// exactly and some more, so only a value of more digits can.
bool LostDigits(std::string_view v, int decimals, std::string_view written) {
    const std::string exact = CanonicalDecimal(v);
    if (exact.empty()) return false;
    const std::string rounded = RoundedDecimal(exact, decimals);
    size_t significant = 0;
    for (const char c : rounded)
        if (IsDigit(c) && (significant > 0 || c != '0')) ++significant;
    return significant > 15 && rounded != CanonicalDecimal(written);
}

} // namespace

DelimitedReader::~DelimitedReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool DelimitedReader::Open(const std::string& path, char delimiter, TextEncoding encoding) {
    delimiter_ = delimiter;
    classes_ = ByteClassesFor(delimiter);
    encoding_ = encoding;
    // A named pipe or a device is refused before anything waits on it.
    if (FileResult r = OpenRegularFile(path, O_RDONLY, fd_); !r) {
        failed_ = true;
        error_ = r.Message;
        return false;
    }
    askedEncoding_ = encoding;
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
        total_ = static_cast<uint64_t>(st.st_size);
        modified_ = st.st_mtim;
    }
    buffer_.resize(kInitialBuffer);
    return true;
}

bool DelimitedReader::Rewind() {
    if (fd_ < 0) return false;
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        failed_ = true;
        error_ = std::strerror(errno);
        return false;
    }
    limit_ = fileRead_;
    begin_ = end_ = 0;
    eof_ = ended_ = failed_ = utf16_ = utf16Finished_ = false;
    first_ = true;
    encoding_ = askedEncoding_;
    utf16Text_ = Utf16ToUtf8(false, "\xFF");
    raw_.clear();
    consumed_ = fileRead_ = oddLastByte_ = 0;
    return true;
}

bool DelimitedReader::Changed() const {
    struct stat st {};
    return fd_ >= 0 && (::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) != total_ ||
                        st.st_mtim.tv_sec != modified_.tv_sec || st.st_mtim.tv_nsec != modified_.tv_nsec);
}

bool DelimitedReader::ReadSome(char* into, size_t want, size_t& got) {
    // A second reading stops where the first one did.
    want = static_cast<size_t>(std::min<uint64_t>(want, limit_ - fileRead_));
    if (want == 0) {
        eof_ = true;
        got = 0;
        return true;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, into, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed_ = true;
            error_ = std::strerror(errno);
            return false;
        }
        if (n == 0) eof_ = true;
        got = static_cast<size_t>(n);
        fileRead_ += got;
        return true;
    }
}

bool DelimitedReader::Fill() {
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    if (utf16_) return FillUtf16();
    const size_t before = end_;
    size_t got = 0;
    if (!ReadSome(buffer_.data() + end_, buffer_.size() - end_, got)) return false;
    end_ += got;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(buffer_[i]); };
    if (first_ && end_ >= 2 &&
        ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        // A file that says it is UTF-16 is read as UTF-16, its text then as
        // UTF-8 is.
        utf16_ = true;
        utf16Text_ = Utf16ToUtf8(byte(0) == 0xFE, "\xFF");
        first_ = false;
        encoding_ = TextEncoding::Utf8;
        raw_.assign(buffer_.data() + 2, end_ - 2);
        end_ = 0;
        DecodeUtf16();
        return true;
    }
    if (first_ && end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) {
        begin_ = 3;
        consumed_ = 3;
        // A file that says it is UTF-8 is read as UTF-8.
        encoding_ = TextEncoding::Utf8;
        utf8Marked_ = true;
    }
    if (first_ && (end_ >= 3 || eof_)) first_ = false;
    if (const void* nul = std::memchr(buffer_.data() + before, 0, end_ - before)) {
        // A file that says it is UTF-8 is text: its NUL is a character.
        if (utf8Marked_) {
            nulSeen_ = true;
            return true;
        }
        const auto at = static_cast<size_t>(static_cast<const char*>(nul) - buffer_.data());
        failed_ = true;
        refusal_ = "The file is not text: it holds a NUL byte (byte" +
                   NumberText(static_cast<double>(fileRead_ - (end_ - at) + 1)) +
                   ") and does not begin with a UTF-16 byte-order mark.";
        error_ = refusal_;
        return false;
    }
    return true;
}

bool DelimitedReader::FillUtf16() {
    if (!eof_) {
        // Two bytes of UTF-16 make at most three of UTF-8.
        const size_t want = std::max<size_t>((buffer_.size() - end_) / 3 * 2, 4);
        // (Each decoding takes all of raw_: what waits of a unit or a pair,
        // the decoder holds.)
        raw_.resize(want);
        size_t got = 0;
        if (!ReadSome(raw_.data(), want, got)) return false;
        raw_.resize(got);
    }
    DecodeUtf16();
    return true;
}

void DelimitedReader::DecodeUtf16() {
    std::string text;
    utf16Text_.Feed(raw_, text);
    raw_.clear();
    if (eof_ && !utf16Finished_) {
        utf16Finished_ = true;
        utf16Text_.Finish(text);
        // An odd byte after the mark's two is half a unit: the decoder
        // wrote it as no character, which is taken back (the import says
        // what became of it).
        if ((fileRead_ - 2) % 2 != 0 && !text.empty()) {
            text.pop_back();
            oddLastByte_ = fileRead_;
        }
    }
    if (!nulSeen_ && std::memchr(text.data(), 0, text.size())) nulSeen_ = true;
    if (buffer_.size() < end_ + text.size()) buffer_.resize(end_ + text.size());
    std::memcpy(buffer_.data() + end_, text.data(), text.size());
    end_ += text.size();
}

bool DelimitedReader::Next(RecordFields& fields) {
    if (fd_ < 0 || failed_) return false;
    for (;;) {
        if (ended_) return false;
        if (begin_ >= end_ && !eof_) {
            if (!Fill()) return false;
            continue;
        }
        size_t p = begin_;
        bool endMark = false;
        const Parse r =
            ParseRecord(buffer_.data(), p, end_, eof_, delimiter_, classes_, encoding_, fields, endMark);
        if (r == Parse::NeedMore) {
            if (!Fill()) return false;
            continue;
        }
        consumed_ += p - begin_;
        begin_ = p;
        if (r == Parse::End) {
            ended_ = true;
            return false;
        }
        if (r == Parse::Empty) continue;
        if (endMark) ended_ = true;
        if (__builtin_expect(nulSeen_, 0)) BlankNuls(fields);
        return true;
    }
}

void DelimitedReader::BlankNuls(RecordFields& fields) {
    fields.nuls.clear();
    for (size_t i = 0; i < fields.count; ++i) {
        const std::string_view v = fields.views[i];
        if (!std::memchr(v.data(), 0, v.size())) continue;
        // (The view is of the reader's buffer or of the record's own
        // strings, both the reader's to change.)
        fields.nuls.push_back({i, BlankNulCharacters(const_cast<char*>(v.data()), v.size())});
        // A number's blanks go as the blanks around it do.
        fields.trimmed = false;
    }
}

std::vector<std::string> SplitDelimitedLine(std::string_view line, char delimiter) {
    RecordFields fields;
    size_t p = 0;
    bool endMark = false;
    const Parse r = ParseRecord(line.data(), p, line.size(), true, delimiter, ByteClassesFor(delimiter),
                                TextEncoding::Windows1252, fields, endMark);
    std::vector<std::string> out;
    if (r == Parse::Record)
        out.assign(fields.views.begin(), fields.views.begin() + static_cast<std::ptrdiff_t>(fields.count));
    return out;
}

void AppendDelimitedField(std::string& out, std::string_view value, char delimiter, bool quoteAlways) {
    bool quote = quoteAlways;
    if (!quote) {
        for (char c : value) {
            if (c == delimiter || c == '"' || c == '\r' || c == '\n') {
                quote = true;
                break;
            }
        }
    }
    if (!quote) {
        out.append(value);
        return;
    }
    out.push_back('"');
    for (char c : value) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

namespace {

// The most decimals ShortMaskedNumber takes.
constexpr int kMostShortDecimals = 15;

// MaskedNumber's text of a value whose scaled whole number is below 9e15,
// written into `out` (room for 40 characters): its length, or 0 for a value
// too large for this way or more decimals than it takes.
std::size_t ShortMaskedNumber(double value, int decimals, char* out) {
    static constexpr double kScale[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    static_assert(std::size(kScale) == kMostShortDecimals + 1);
    if (decimals > kMostShortDecimals) return 0;
    const double scaled = std::round(value * kScale[decimals]);
    if (!(std::fabs(scaled) < 9e15)) return 0;
    const long long whole = static_cast<long long>(scaled);
    const bool negative = whole < 0;
    unsigned long long rest =
        negative ? 0ULL - static_cast<unsigned long long>(whole) : static_cast<unsigned long long>(whole);
    char digits[24]; // last digit first
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (decimals > 0 && n <= decimals)
        digits[n++] = '0';
    std::size_t k = 0;
    if (negative) out[k++] = '-';
    // No 0 before the point of a value between -1 and 1 (a negative one has a
    // digit that is not 0, so its sign stays).
    if (!(decimals > 0 && n == decimals + 1 && digits[n - 1] == '0'))
        for (int i = n - 1; i >= decimals; --i)
            out[k++] = digits[i];
    if (decimals > 0) {
        out[k++] = '.';
        for (int i = decimals - 1; i >= 0; --i)
            out[k++] = digits[i];
    }
    return k;
}

} // namespace

namespace {

// A plain decimal ([+-]digits[.digits], a digit at least) whose masked text
// can be taken straight from its digits: it has no more decimals than the
// field, so it needs no rounding, and is written as its own digits however
// many (a double holds 15 of them, and would change a longer number).
struct PlainDecimal {
    const char* whole = nullptr; // without its leading zeros
    int wholeDigits = 0;
    const char* fraction = nullptr;
    int fractionDigits = 0;
    bool negative = false; // and not zero
};

// False for any other text (which goes through Val).
bool ReadPlainDecimal(std::string_view text, int decimals, PlainDecimal& d) {
    const char* p = text.data();
    const char* const end = p + text.size();
    d.negative = false;
    if (p < end && (*p == '-' || *p == '+')) d.negative = *p++ == '-';
    const char* whole = p;
    while (p < end && IsDigit(*p))
        ++p;
    const char* const wholeEnd = p;
    const char* fraction = p;
    if (p < end && *p == '.') fraction = ++p;
    while (p < end && IsDigit(*p))
        ++p;
    if (p != end) return false;
    d.fractionDigits = static_cast<int>(end - fraction);
    if (whole == wholeEnd && d.fractionDigits == 0) return false;
    while (whole < wholeEnd && *whole == '0')
        ++whole;
    d.wholeDigits = static_cast<int>(wholeEnd - whole);
    if (d.fractionDigits > decimals) return false;
    d.whole = whole;
    d.fraction = fraction;
    if (d.negative && d.wholeDigits == 0) {
        // Zero has no sign.
        d.negative = false;
        for (const char* f = fraction; f < end; ++f)
            if (*f != '0') d.negative = true;
    }
    return true;
}

// The length of MaskedNumber's text of `d`: no 0 before the point of a value
// between -1 and 1, zero as "0" without decimals.
int PlainDecimalLength(const PlainDecimal& d, int decimals) {
    return (d.negative ? 1 : 0) + d.wholeDigits +
           (decimals > 0 ? 1 + decimals : (d.wholeDigits == 0 ? 1 : 0));
}

// Whether the `n` bytes at `p` are all digits: a few words at a time, each
// tested whole (a byte below '0' sets its high bit when '0's are taken
// away, one above '9' when 0x46s are added; the lowest such byte is
// computed exactly, as the digits below it neither borrow nor carry).
inline bool AllDigits(const char* p, size_t n) {
    const auto odd32 = [](uint32_t x) { return ((x - 0x30303030u) | (x + 0x46464646u)) & 0x80808080u; };
    const auto odd64 = [](uint64_t x) {
        return ((x - 0x3030303030303030u) | (x + 0x4646464646464646u)) & 0x8080808080808080u;
    };
    if (n < 4) {
        if (n == 0) return true;
        // Three bytes (some the same) cover a field of one to three.
        const uint32_t x = static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
                           static_cast<uint32_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
                           static_cast<uint32_t>(static_cast<unsigned char>(p[n - 1])) << 16 | 0x30000000u;
        return odd32(x) == 0;
    }
    if (n <= 8) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return (odd32(a) | odd32(b)) == 0;
    }
    for (; n > 16; p += 8, n -= 8) {
        uint64_t a;
        std::memcpy(&a, p, 8);
        if (odd64(a) != 0) return false;
    }
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
    return (odd64(a) | odd64(b)) == 0;
}

// The common case of ReadPlainDecimal and WritePlainDecimal in one: unsigned
// digits with exactly `decimals` decimals give their own text without the
// zeros before the whole part (a whole zero as "0"). False for any other
// text.
inline bool ExactDecimal(std::string_view v, int decimals, std::string_view& text, int& wholeDigits) {
    const size_t n = v.size();
    const auto d = static_cast<size_t>(decimals);
    size_t whole = n;
    if (d > 0) {
        if (n < d + 1) return false;
        whole = n - d - 1;
        if (v[whole] != '.' || !AllDigits(v.data() + whole + 1, d)) return false;
    }
    if (!AllDigits(v.data(), whole)) return false;
    size_t lead = 0;
    if (whole != 0 && v[0] == '0')
        while (lead < whole && v[lead] == '0')
            ++lead;
    wholeDigits = static_cast<int>(whole - lead);
    text = (d == 0 && lead == whole) ? std::string_view("0") : v.substr(lead);
    return true;
}

// memcpy of a few bytes without the call: two overlapping words.
inline void CopyShort(char* to, const char* from, size_t n) {
    if (n >= 8 && n <= 16) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else if (n < 4) {
        if (n != 0) {
            // Three bytes (some the same) copy one to three.
            const char first = from[0], middle = from[n / 2], last = from[n - 1];
            to[0] = first;
            to[n / 2] = middle;
            to[n - 1] = last;
        }
    } else {
        std::memcpy(to, from, n);
    }
}

// A text placed in its field, control characters as blanks.
inline void PlaceText(char* placed, std::string_view v) {
    for (size_t i = 0; i < v.size(); ++i) {
        const auto u = static_cast<unsigned char>(v[i]);
        placed[i] = (u < 32 || u == 127) ? ' ' : v[i];
    }
}

void WritePlainDecimal(const PlainDecimal& d, int decimals, char* out) {
    if (d.negative) *out++ = '-';
    for (int i = 0; i < d.wholeDigits; ++i)
        *out++ = d.whole[i];
    if (decimals == 0) {
        if (d.wholeDigits == 0) *out = '0';
        return;
    }
    *out++ = '.';
    for (int i = 0; i < d.fractionDigits; ++i)
        *out++ = d.fraction[i];
    for (int i = d.fractionDigits; i < decimals; ++i)
        *out++ = '0';
}

} // namespace

std::string MaskedNumber(double value, int decimals) {
    decimals = std::max(decimals, 0);
    if (decimals > kMostShortDecimals) {
        // The digits that read back as the value, rounded to the field:
        // digits past a double's own would be those of its binary form.
        const std::string exact = DecimalText(value, 0);
        if (exact.empty()) return exact;
        const std::string text = RoundedDecimal(exact, decimals);
        const size_t point = text.find('.');
        std::string out = text.substr(0, point);
        out += '.';
        if (out == "0.") out = ".";
        if (point != std::string::npos) out += text.substr(point + 1);
        out.append(static_cast<size_t>(decimals) - (out.size() - out.find('.') - 1), '0');
        return out;
    }
    char shortText[40];
    if (const std::size_t length = ShortMaskedNumber(value, decimals, shortText); length > 0)
        return std::string(shortText, length);
    std::string text;
    {
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        text = buffer;
    }
    if (decimals > 0) {
        // No 0 before the point of a value between -1 and 1.
        if (text.rfind("0.", 0) == 0)
            text.erase(0, 1);
        else if (text.rfind("-0.", 0) == 0)
            text.erase(1, 1);
    }
    if (text == "-0") text = "0";
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("-.0") == std::string::npos)
        text.erase(0, 1);
    return text;
}

namespace {

constexpr int64_t kProgressEvery = 4096;
// Wide records are few to a megabyte: a Stop is also looked for after this
// much of the file.
constexpr uint64_t kCheckEveryBytes = uint64_t{8} << 20;

// Bit masks of a record's bytes, 64 to a word (`length` a multiple of 64):
// in `solid` the bytes other than a blank. False when any byte would make a
// field quoted (the delimiter, a quote, a line break).
bool RecordMasks(const char* s, size_t length, char delimiter, uint64_t* solid) {
    uint64_t special = 0;
    for (size_t at = 0; at < length; at += 64) {
        uint64_t blanks = 0;
#if defined(__SSE2__)
        const __m128i blank = _mm_set1_epi8(' '), delimiters = _mm_set1_epi8(delimiter),
                      quote = _mm_set1_epi8('"'), lineFeed = _mm_set1_epi8('\n'),
                      carriageReturn = _mm_set1_epi8('\r');
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const __m128i x =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + 16 * static_cast<size_t>(i)));
            const int shift = 16 * i;
            blanks |=
                static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, blank))))
                << shift;
            const __m128i odd =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, delimiters), _mm_cmpeq_epi8(x, quote)),
                             _mm_or_si128(_mm_cmpeq_epi8(x, lineFeed), _mm_cmpeq_epi8(x, carriageReturn)));
            special |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(odd)));
        }
#else
        for (unsigned i = 0; i < 64; ++i) {
            const char c = s[at + i];
            if (c == ' ') blanks |= uint64_t{1} << i;
            if (c == delimiter || c == '"' || c == '\n' || c == '\r') special = 1;
        }
#endif
        solid[at / 64] = ~blanks;
    }
    return special == 0;
}

// The first byte other than a blank in [from, to), or `to`.
size_t FirstSolid(const uint64_t* solid, size_t from, size_t to) {
    while (from < to) {
        const auto bit = static_cast<unsigned>(from % 64);
        const size_t span = std::min<size_t>(64 - bit, to - from);
        uint64_t m = solid[from / 64] >> bit;
        if (span < 64) m &= (uint64_t{1} << span) - 1;
        if (m != 0) return from + static_cast<size_t>(__builtin_ctzll(m));
        from += span;
    }
    return to;
}

// One past the last byte other than a blank in [from, to), or `from`.
size_t EndOfSolid(const uint64_t* solid, size_t from, size_t to) {
    while (to > from) {
        const size_t last = to - 1;
        const auto bit = static_cast<unsigned>(last % 64);
        const size_t span = std::min<size_t>(bit + 1, to - from);
        uint64_t m = solid[last / 64] << (63 - bit);
        if (span < 64) m &= ~uint64_t{0} << (64 - span);
        if (m != 0) return to - static_cast<size_t>(__builtin_clzll(m));
        to -= span;
    }
    return from;
}

// The widest span of fields the export cuts from bit masks.
constexpr size_t kMostMaskedSpan = size_t{1} << 20;

// The first `span` bytes of `record` copied into `copy`, blank from their
// end to `padded`.
const char* CopyPadded(std::string_view record, std::string& copy, size_t span, size_t padded) {
    const size_t copied = std::min(record.size(), span);
    std::memcpy(copy.data(), record.data(), copied);
    if (copied < padded) std::memset(copy.data() + copied, ' ', padded - copied);
    return copy.data();
}

// Each field's place, with its bits in its word of the masks (mask 0 for a
// field that is empty or spans two words).
struct FieldPlan {
    uint64_t mask = 0;
    size_t word = 0, from = 0, width = 0;
    bool text = false;
};

// The line of a record without a byte that needs quoting (RecordMasks gave
// `words` of its copy `from`), written at `o` (room for every field, 16
// bytes past any): one past its CR LF. A function of its own, so that what
// the loop needs stays in registers (the line's bytes may alias anything).
__attribute__((noinline)) char* WritePlainRecord(const FieldPlan* plan, size_t fieldCount,
                                                 const uint64_t* words, const char* from, char* o,
                                                 char separator, bool quoteAll) {
    for (size_t i = 0; i < fieldCount; ++i) {
        const FieldPlan p = plan[i];
        size_t first, end;
        if (p.mask != 0) {
            // The field lies in one word of the masks.
            const uint64_t m = words[p.word] & p.mask;
            const size_t base = p.word * 64;
            end = m != 0 ? base + 64 - static_cast<size_t>(__builtin_clzll(m)) : p.from;
            first = p.text || m == 0 ? p.from : base + static_cast<size_t>(__builtin_ctzll(m));
        } else {
            end = EndOfSolid(words, p.from, p.from + p.width);
            first = p.text ? p.from : FirstSolid(words, p.from, end);
        }
        const size_t length = end - first;
        if (length == 0) {
            // An empty value is one blank (quoted like any text).
            if (p.text && quoteAll) {
                std::memcpy(o, "\" \"", 3);
                o += 3;
            } else {
                *o++ = ' ';
            }
        } else {
            const bool quote = p.text && (quoteAll || (length > 1 && from[first] == ' '));
            if (quote) *o++ = '"';
            if (length <= 16)
                std::memcpy(o, from + first, 16);
            else
                std::memcpy(o, from + first, length);
            o += length;
            if (quote) *o++ = '"';
        }
        *o++ = separator;
    }
    --o; // no delimiter after the last field
    *o++ = '\r';
    *o++ = '\n';
    return o;
}

} // namespace

ConverterOutcome ExportDelimited(char delimiter, const ConverterRequest& request,
                                 const ConverterSettings& settings, TaskControl& control) {
    PrivateCodebook book(settings.ProjectPath);
    const std::string codebookPath = CompleteName(request.Codebook, settings.ProjectPath);
    if (!book.Read(codebookPath))
        return Failed("Export", "Export failed!" + std::string(CRLF) + "Unable to read the codebook." +
                                    std::string(CRLF) + std::string(CRLF) + book.Error());
    const CodebookTables& cb = book.Tables();
    const std::string dataPath = CompleteName(request.Data, settings.ProjectPath);
    const std::string outPath = CompleteName(request.External, settings.ProjectPath);
    if (SameFile(outPath, dataPath) || SameFile(outPath, WithExtension(codebookPath, ".cod")))
        return Failed("Export", "Export failed!" + std::string(CRLF) +
                                    "The export file may not be the study's own codebook or data file.");

    DataFileReader reader;
    if (!reader.Open(dataPath)) return Failed("Export", "Export failed!");
    const int count = cb.VarCount;
    for (int i = 1; i <= count; ++i)
        reader.AddField(DataFieldOf(cb, i));

    SafeFileWriter out;
    if (!out.Open(outPath)) return Failed("Export", "Export failed!");
    const bool quoteText = delimiter == ',' && settings.QuoteAlphaFields != 0;
    const bool utf8 = settings.Encoding == TextEncoding::Utf8;
    std::string line;
    auto writeLine = [&]() {
        line += CRLF;
        return utf8 ? out.Write(Cp1252KeptToUtf8(line)) : out.Write(line);
    };
    if (request.Header) {
        line.clear();
        for (int i = 1; i <= count; ++i) {
            if (i > 1) line.push_back(delimiter);
            // An empty text is one blank, as an empty value is: a header of
            // unnamed variables is then no empty line, which a reader skips.
            const std::string text = HeaderText(cb, i, settings.ExportLabeling);
            AppendDelimitedField(line, text.empty() ? std::string_view(" ") : std::string_view(text),
                                 delimiter, quoteText);
        }
        if (!writeLine()) return Failed("Export", "Export failed!");
    }

    // Each variable's place in the record, cut as DataFileReader::Field cuts.
    struct ExportColumn {
        size_t from = 0;
        size_t width = 0;
        bool text = false;
    };
    std::vector<ExportColumn> columns(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        const DataField f = DataFieldOf(cb, i);
        ExportColumn& c = columns[static_cast<size_t>(i - 1)];
        c.from = f.start > 1 ? static_cast<size_t>(f.start - 1) : 0;
        c.width = f.width > 0 ? static_cast<size_t>(f.width) : 0;
        c.text = cb.VarFormats[i].empty() || cb.VarFormats[i][0] != 'N';
    }
    // The bytes that make a field quoted (as AppendDelimitedField decides).
    std::array<bool, 256> quoted{};
    for (const char c : {delimiter, '"', '\r', '\n'})
        quoted[static_cast<unsigned char>(c)] = true;
    std::string value;
    int64_t records = 0;
    // Writes a record's line and, now and then, reports progress and takes
    // a stop: nothing when it went on, else the failure's text.
    const auto writeRecord = [&](std::string_view written) -> std::optional<std::string> {
        // UTF-8 gives back the characters references stand for; Windows-1252
        // keeps the references.
        if (!(utf8 ? out.Write(Cp1252KeptToUtf8(written)) : out.Write(written)))
            return std::string("Export failed!");
        if (records % kProgressEvery == 0) {
            const DataFileProgress p = reader.Progress();
            control.ReportProgress(static_cast<int64_t>(p.bytesRead), static_cast<int64_t>(p.totalBytes));
            if (control.StopRequested())
                return "Export failed!" + std::string(CRLF) + "The export was stopped.";
        }
        return std::nullopt;
    };
    line.resize(std::max<size_t>(line.size(), 256));
    // A record without a byte that needs quoting is cut from bit masks of
    // its blanks: a copy of its fields' span, blank beyond its end, with
    // room for a 16-byte copy past any field. Fields that reach further
    // than kMostMaskedSpan take the general way, which holds no more than the
    // records do (a codebook's far column makes no record as wide).
    size_t span = 0, lineRoom = 2;
    for (const ExportColumn& c : columns) {
        span = std::max(span, c.from + c.width);
        lineRoom += c.width + 3;
    }
    const bool masked = !request.Expand && !columns.empty() && span <= kMostMaskedSpan;
    const size_t padded = masked ? (span + 63) / 64 * 64 : 0;
    std::string copy(padded + 16, ' ');
    std::vector<uint64_t> solid(padded / 64 + 1);
    // Each field's place, with its bits in its word of the masks.
    std::vector<FieldPlan> plans(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const ExportColumn& c = columns[i];
        FieldPlan& p = plans[i];
        p.word = c.from / 64;
        p.from = c.from;
        p.width = c.width;
        p.text = c.text;
        const size_t bit = c.from % 64;
        if (c.width > 0 && bit + c.width <= 64)
            p.mask = (c.width == 64 ? ~uint64_t{0} : ((uint64_t{1} << c.width) - 1)) << bit;
    }
    if (masked) line.resize(std::max(line.size(), lineRoom + 16));
    while (reader.Next()) {
        ++records;
        const std::string_view record = reader.Record();
        if (masked && RecordMasks(CopyPadded(record, copy, span, padded), padded, delimiter, solid.data())) {
            char* const o = WritePlainRecord(plans.data(), plans.size(), solid.data(), copy.data(),
                                             line.data(), delimiter, quoteText);
            const std::string_view written(line.data(), static_cast<size_t>(o - line.data()));
            if (const std::optional<std::string> failure = writeRecord(written))
                return Failed("Export", *failure);
            continue;
        }
        // The line is made in place: room for every field doubled and quoted.
        size_t at = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            const ExportColumn& c = columns[i];
            std::string_view field =
                c.from < record.size() ? record.substr(c.from, c.width) : std::string_view();
            while (!field.empty() && field.back() == ' ')
                field.remove_suffix(1);
            // A text field keeps its leading blanks (written quoted, so that
            // they are read back); a number and a code to expand lose them.
            const bool keepLead = c.text && !request.Expand;
            if (!keepLead)
                while (!field.empty() && field.front() == ' ')
                    field.remove_prefix(1);
            if (field.empty()) field = " ";
            bool text = c.text;
            if (request.Expand) {
                value.assign(field);
                ChangeToText(cb, static_cast<int>(i) + 1, value);
                field = value;
                text = true;
            }
            if (line.size() - at < 2 * field.size() + 5)
                line.resize(std::max(2 * line.size(), at + 2 * field.size() + 5));
            char* o = line.data() + at;
            if (i > 0) *o++ = delimiter;
            bool quote = (quoteText && text) || (keepLead && field.size() > 1 && field.front() == ' ');
            for (size_t k = 0; k < field.size() && !quote; ++k)
                quote = quoted[static_cast<unsigned char>(field[k])];
            if (quote) *o++ = '"';
            for (const char ch : field) {
                if (quote && ch == '"') *o++ = '"';
                *o++ = ch;
            }
            if (quote) *o++ = '"';
            at = static_cast<size_t>(o - line.data());
        }
        line[at++] = '\r';
        line[at++] = '\n';
        const std::string_view written(line.data(), at);
        if (const std::optional<std::string> failure = writeRecord(written))
            return Failed("Export", *failure);
    }
    if (reader.Failed()) return Failed("Export", "Export failed!");
    if (!out.Commit()) return Failed("Export", "Export failed!");
    ConverterOutcome o =
        Succeeded("Export", "Export was successful!" + std::string(CRLF) + std::string(CRLF) +
                                "The new file contains" + NumberText(count) + " variables and" +
                                NumberText(static_cast<double>(records)) + " records.");
    o.Records = records;
    o.Variables = count;
    return o;
}

namespace {

// A field without the blanks around it (a quoted field keeps them for text).
std::string_view WithoutBlanks(std::string_view v) {
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ')
        v.remove_suffix(1);
    return v;
}

// A field of signs and points alone ("-", "+", "."): no number, kept as it stands.
bool HasNoDigit(std::string_view v) {
    return std::none_of(v.begin(), v.end(), [](char c) { return IsDigit(c); });
}

// IsNotNumeric's test of a trimmed field and the place of its first point,
// in one look at each character.
inline __attribute__((always_inline)) bool NumberPoint(std::string_view v, size_t& point) {
    const size_t n = v.size();
    size_t i = (n != 0 && (v[0] == '+' || v[0] == '-')) ? 1 : 0;
    // The digits before the point, then the rest (a second point is taken
    // as the numeric test takes it).
    while (i < n && IsDigit(v[i]))
        ++i;
    if (i == n) return true;
    if (v[i] != '.') return false;
    if (point == std::string::npos) point = i;
    for (++i; i < n; ++i)
        if (!IsDigit(v[i]) && v[i] != '.') return false;
    return true;
}

// A number in exponent form ([+-]digits[.digits]e[+-]digits, as Python,
// pandas and R write p-values): no number under the numeric test, which
// takes plain decimals alone.
bool IsExponentNumber(std::string_view v) {
    size_t i = (!v.empty() && (v[0] == '+' || v[0] == '-')) ? 1 : 0;
    size_t digits = 0;
    for (; i < v.size() && (IsDigit(v[i]) || v[i] == '.'); ++i)
        if (IsDigit(v[i])) ++digits;
    if (digits == 0 || i == v.size() || (v[i] != 'e' && v[i] != 'E')) return false;
    if (std::count(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), '.') > 1) return false;
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    if (i == v.size()) return false;
    for (; i < v.size(); ++i)
        if (!IsDigit(v[i])) return false;
    return true;
}

// The numbers in exponent form that made a column text, while its other
// values are all numbers.
struct ExponentNumbers {
    bool numbersOnly = true;
    int64_t count = 0, firstLine = 0;
    std::string first;
};

struct Column {
    bool text = false;
    int width = 1;
    int integerDigits = 0;
    int decimals = 0;
    int start = 1;
    // The field lies within the record: a value no wider than it is placed
    // without a test of its own, ending before `end` (from 0).
    bool inside = false;
    int end = 0;
};

// A value of a column that is text, or is made text by it: counted when it
// is a number in exponent form while the column's other values are all
// numbers (a column made text by those alone is noted).
__attribute__((noinline)) void TextMeasured(ExponentNumbers& e, std::string_view v, int64_t line) {
    if (size_t point = std::string::npos; NumberPoint(v, point)) return;
    if (!IsExponentNumber(v)) {
        e.numbersOnly = false;
        return;
    }
    if (e.count++ == 0) {
        e.firstLine = line;
        // Shown in the note: a long one in part.
        e.first = v.size() <= 40 ? std::string(v) : std::string(v.substr(0, 40)) + "...";
    }
}

// Measures the fields of data line `line` into `measured` and `exponents`
// (columns from 0): a function of its own, so that its loop keeps its state
// in registers.
__attribute__((noinline)) void MeasureFields(const RecordFields& fields, Column* measured,
                                             ExponentNumbers* exponents, int64_t line) {
    const std::string_view* const values = fields.views.data();
    const size_t fieldCount = fields.size();
    const bool trimmed = fields.trimmed;
    for (size_t f = 0; f < fieldCount; ++f) {
        Column& c = measured[f];
        c.width = std::max(c.width, static_cast<int>(values[f].size()));
        if (c.text) {
            if (exponents[f].numbersOnly)
                TextMeasured(exponents[f], trimmed ? values[f] : WithoutBlanks(values[f]), line);
            continue;
        }
        const std::string_view v = trimmed ? values[f] : WithoutBlanks(values[f]);
        size_t point = std::string::npos;
        if (!NumberPoint(v, point)) {
            c.text = true;
            TextMeasured(exponents[f], v, line);
            continue;
        }
        const int before = static_cast<int>(point == std::string::npos ? v.size() : point);
        const int after = point == std::string::npos ? 0 : static_cast<int>(v.size() - point - 1);
        c.integerDigits = std::max(c.integerDigits, before);
        c.decimals = std::max(c.decimals, after);
    }
}

// Copies a data file up to its end mark, ending its last line.
FileResult CopyDataUpToEndMark(const std::string& path, SafeFileWriter& out) {
    int fd = -1;
    if (FileResult r = OpenRegularFile(path, O_RDONLY, fd); !r) return r;
    std::string chunk(size_t{1} << 20, '\0');
    char last = '\n';
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        std::string_view part(chunk.data(), static_cast<size_t>(n));
        const size_t mark = part.find(kEndMark);
        if (mark != std::string_view::npos) part = part.substr(0, mark);
        if (!part.empty()) {
            last = part.back();
            if (!out.Write(part)) {
                ok = false;
                break;
            }
        }
        if (mark != std::string_view::npos) break;
    }
    ::close(fd);
    if (ok && last != '\n') ok = static_cast<bool>(out.Write(CRLF));
    return ok ? FileResult{} : FileResult{false, {}};
}

// The notes of an import's second pass and the ways of placing a value that
// plain files seldom take (a text that does not fit or lost characters, a
// number that is no plain decimal of the field's decimals), each out of
// line: the loop that places the common values then keeps its state in
// registers.
class RarePlacing {
public:
    RarePlacing(const ConverterRequest& request, int recordLength, size_t variables)
        : losses(variables), changeOf(variables, nullptr), headerTexts(variables), request_(request),
          recordLength_(recordLength) {}

    // Where a note is in the file the text was made of: field `f` from 0.
    std::string Where(int64_t at, size_t f) const {
        if (request_.NoteWhere)
            return request_.NoteWhere(at, f, f < headerTexts.size() ? std::string_view(headerTexts[f]) : "");
        return "Record" + NumberText(static_cast<double>(at)) + " Variable" +
               NumberText(static_cast<double>(f + 1)) + " - ";
    }
    // A value of field `f` (from 0) of the current line left blank, or what
    // became of it.
    __attribute__((noinline)) void Refuse(size_t f, std::string_view what) {
        if (++noted_ > kMaxNotes) return;
        notes_ += Where(line, f);
        notes_ += what;
        notes_ += std::string(CRLF) + std::string(CRLF);
    }
    // A text that is longer than its field or lost characters on its way in.
    __attribute__((noinline)) void Text(char* record, const Column& c, size_t f, std::string_view v);
    // A number that is no plain decimal of its field's decimals.
    __attribute__((noinline)) void Number(char* record, const Column& c, size_t f, std::string_view v);
    // The notes on values, with their count past kMaxNotes.
    std::string Notes() const {
        if (noted_ <= kMaxNotes) return notes_;
        return notes_ + "And " + IntegerText(noted_ - kMaxNotes) + " more values like these." +
               std::string(CRLF) + std::string(CRLF);
    }

    static constexpr const char* kTooLong =
        "Data was longer than the field width. Variable was set to blank.";
    static constexpr int64_t kMaxNotes = 1000;
    int64_t line = 0;
    // By variable, what its values lost of a file read as UTF-8, counted by
    // what of them the study keeps.
    std::vector<CharacterLosses> losses;
    // The changes of the current record's fields, by field (none: null).
    std::vector<const Cp1252Changes*> changeOf;
    // The header line's fields, by which a note may name its place.
    std::vector<std::string> headerTexts;

private:
    // Whether `length` bytes from column `at` lie within the record.
    bool Inside(int64_t at, int64_t length) const { return at >= 1 && at - 1 + length <= recordLength_; }

    const ConverterRequest& request_;
    int recordLength_;
    std::string notes_;
    int64_t noted_ = 0;
    std::string fitted_;
};

void RarePlacing::Text(char* record, const Column& c, size_t f, std::string_view v) {
    const Cp1252Changes* changed = changeOf[f];
    const bool counted = request_.CountReferences || (changed && changed->referenced != 0);
    if (static_cast<int64_t>(v.size()) > c.width) {
        // A reference that does not fit is written as '?' when that fits; a
        // new study's widest field (a text wider than any field) is cut
        // where no reference breaks.
        fitted_.assign(v);
        const ReferenceFit fit = FitReferencedText(fitted_, static_cast<size_t>(std::max(c.width, 0)),
                                                   !request_.UseExistingCodebook);
        if (!fit.fits) {
            Refuse(f, kTooLong);
            return;
        }
        if (fit.cut)
            Refuse(f, "The text was longer than " + IntegerText(kMaxTextField) + " characters (it held " +
                          IntegerText(static_cast<int64_t>(CharacterCount(v))) + ") and was cut.");
        v = fitted_;
        if (counted || fit.questioned != 0) losses[f].AddFitted(line, fit.kept, fit.questioned);
    } else if (counted) {
        losses[f].AddFitted(line, CountKeptReferences(v), 0);
    }
    if (changed) losses[f].AddMalformed(line, *changed);
    if (Inside(c.start, static_cast<int64_t>(v.size()))) PlaceText(record + (c.start - 1), v);
}

void RarePlacing::Number(char* record, const Column& c, size_t f, std::string_view v) {
    const int decimals = std::max(c.decimals, 0);
    if (PlainDecimal d; ReadPlainDecimal(v, decimals, d)) {
        const int length = PlainDecimalLength(d, decimals);
        if (d.wholeDigits + (d.negative ? 1 : 0) > c.integerDigits || length > c.width) {
            Refuse(f, kTooLong);
            return;
        }
        const int64_t at = int64_t{c.start} + c.width - length;
        if (Inside(at, length)) WritePlainDecimal(d, decimals, record + (at - 1));
        return;
    }
    if (IsNotNumeric(v)) {
        Refuse(f, "Data was not numeric. Variable was set to blank.");
        return;
    }
    if (HasNoDigit(v)) {
        // Not read as 0: what the study held is written back as it was.
        if (static_cast<int64_t>(v.size()) > c.width) {
            Refuse(f, kTooLong);
            return;
        }
        const int64_t at = int64_t{c.start} + c.width - static_cast<int64_t>(v.size());
        if (Inside(at, static_cast<int64_t>(v.size()))) std::copy(v.begin(), v.end(), record + (at - 1));
        return;
    }
    const double value = Val(v);
    // The whole-number part as it would be written; a 0 before the point is
    // not written, so it takes no place.
    const double whole = std::trunc(std::fabs(value));
    int wholeLength = 0;
    if (whole >= 1e18) {
        wholeLength = 19;
    } else {
        for (auto rest = static_cast<uint64_t>(whole); rest != 0; rest /= 10)
            ++wholeLength;
    }
    if (value < 0) ++wholeLength;
    if (wholeLength > c.integerDigits) {
        Refuse(f, kTooLong);
        return;
    }
    char shortText[40];
    std::string longText;
    const char* placed = shortText;
    std::size_t length = ShortMaskedNumber(value, decimals, shortText);
    if (length == 0) {
        longText = MaskedNumber(value, decimals);
        placed = longText.data();
        length = longText.size();
    }
    if (static_cast<int64_t>(length) > c.width) {
        // Rounding made it longer (9.96 as 10.0): it would reach into the
        // next field.
        Refuse(f, kTooLong);
        return;
    }
    const int64_t at = int64_t{c.start} + c.width - static_cast<int64_t>(length);
    if (Inside(at, static_cast<int64_t>(length))) std::memcpy(record + (at - 1), placed, length);
    if (length > 15 && LostDigits(v, decimals, std::string_view(placed, length)))
        Refuse(f, "The value " + std::string(v) + " has more digits than a number holds; it was written as " +
                      std::string(placed, length) + ".");
}

// Places a record's fields into `record` (blanks, `recordLength` long): the
// common values here, the others through `rare`. `plain`: no field lost a
// character, none counts its references and the file is no UTF-16 (whose
// texts may hold any character), so a text that fits its field is placed
// as it stands.
void PlaceFields(const RecordFields& fields, const Column* columns, size_t variables, char* record,
                 int recordLength, bool plain, RarePlacing& rare) {
    const std::string_view* const values = fields.views.data();
    const size_t fieldCount = fields.size();
    const size_t placed = std::min(fieldCount, variables);
    const bool trimmed = fields.trimmed;
    for (size_t f = 0; f < placed; ++f) {
        std::string_view v = values[f];
        if (v.empty()) continue;
        const Column& c = columns[f];
        if (c.text) {
            if (plain && static_cast<int64_t>(v.size()) <= c.width && c.inside)
                PlaceText(record + (c.start - 1), v);
            else
                rare.Text(record, c, f, v);
            continue;
        }
        if (!trimmed) {
            v = WithoutBlanks(v);
            if (v.empty()) continue;
        }
        std::string_view text;
        int wholeDigits = 0;
        if (!ExactDecimal(v, c.decimals, text, wholeDigits)) {
            rare.Number(record, c, f, v);
            continue;
        }
        const auto length = static_cast<int64_t>(text.size());
        if (wholeDigits > c.integerDigits || length > c.width) {
            rare.Refuse(f, RarePlacing::kTooLong);
            continue;
        }
        // Right-justified: the text ends where the field does.
        if (c.inside) {
            CopyShort(record + c.end - length, text.data(), text.size());
        } else if (const int64_t at = int64_t{c.start} + c.width - length;
                   at >= 1 && at - 1 + length <= recordLength) {
            CopyShort(record + (at - 1), text.data(), text.size());
        }
    }
    // A field past the last variable has no place.
    for (size_t f = placed; f < fieldCount; ++f)
        if (!values[f].empty()) rare.Refuse(f, RarePlacing::kTooLong);
}

} // namespace

ConverterOutcome ImportDelimited(char delimiter, const ConverterRequest& request,
                                 const ConverterSettings& settings, TaskControl& control) {
    const std::string failed = "Import failed!";
    const std::string textPath = CompleteName(request.External, settings.ProjectPath);
    const std::string codebookPath =
        WithExtension(CompleteName(request.Codebook, settings.ProjectPath), ".cod");
    const std::string dataPath = CompleteName(request.Data, settings.ProjectPath);
    if (SameFile(textPath, dataPath) || SameFile(textPath, codebookPath))
        return Failed("Import", failed + std::string(CRLF) +
                                    "The file to import may not be the study's own codebook or data file.");
    const bool dataExists = PathExists(dataPath);
    const bool append = request.AppendData && dataExists;
    // A source that cannot be opened says why (a named pipe is refused).
    const auto notOpened = [&](const DelimitedReader& reader) {
        return Failed("Import", failed + std::string(CRLF) + reader.Error());
    };
    if (append && !request.UseExistingCodebook)
        return Failed("Import",
                      failed + std::string(CRLF) +
                          "Records can only be appended to a data file with the codebook that describes "
                          "it. Answer Yes to use the existing codebook.");

    PrivateCodebook book(settings.ProjectPath);
    CodebookTables& cb = book.Tables();
    const bool header = request.Header;
    std::vector<Column> columns(1);
    int varCount = 0;
    int recordLength = 0;
    RecordFields fields;
    // The records the text makes, and its size, from its first reading.
    int64_t counted = 0;
    uint64_t textBytes = 0;
    // A file refused as no text says why.
    const auto readFailure = [&](const DelimitedReader& r) {
        return Failed("Import", r.Refusal().empty() ? failed : failed + std::string(CRLF) + r.Refusal());
    };
    // By column, the numbers in exponent form that made it text.
    std::vector<ExponentNumbers> exponents;
    // The text file, read twice from its one descriptor; its lines.
    DelimitedReader text;
    int64_t measuredLines = 0;

    if (request.UseExistingCodebook) {
        if (!book.Read(codebookPath))
            return Failed("Import", failed + std::string(CRLF) + std::string(CRLF) + book.Error());
        varCount = cb.VarCount;
        columns.resize(static_cast<size_t>(varCount) + 1);
        for (int i = 1; i <= varCount; ++i) {
            Column& c = columns[static_cast<size_t>(i)];
            const std::string& format = cb.VarFormats[i];
            c.width = FieldWidth(format);
            c.start = cb.VarStartColumns[i];
            c.text = format.empty() || format[0] != 'N';
            const size_t point = format.find('.');
            const double decimals =
                (!c.text && point != std::string::npos) ? Val(format.substr(point + 1)) : 0;
            // A field shows fewer decimals than it is wide (a point before them).
            if (decimals > 0 && decimals >= c.width)
                return Failed("Import", failed + std::string(CRLF) + "Variable" + NumberText(i) + " (" +
                                            cb.VarNames[i] + ") has the format " + format +
                                            ": the number of decimal places must be less than the field "
                                            "length.");
            c.decimals = decimals > 0 ? static_cast<int>(decimals) : 0; // none below 0 either
            c.integerDigits = c.decimals > 0 ? c.width - c.decimals - 1 : c.width;
        }
        if (varCount > 0)
            recordLength = cb.VarStartColumns[varCount] + columns[static_cast<size_t>(varCount)].width - 1;
        // The records are counted first: each is as long as the study's.
        if (!text.Open(textPath, delimiter, settings.Encoding)) return notOpened(text);
        int64_t lines = 0;
        uint64_t nextCheck = kCheckEveryBytes;
        while (text.Next(fields)) {
            ++lines;
            if (text.BytesRead() >= nextCheck) {
                nextCheck = text.BytesRead() + kCheckEveryBytes;
                control.ReportProgress(static_cast<int64_t>(text.BytesRead()),
                                       2 * static_cast<int64_t>(text.TotalBytes()));
                if (control.StopRequested())
                    return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");
            }
        }
        if (text.Failed()) return readFailure(text);
        measuredLines = lines;
        counted = std::max<int64_t>(0, lines - (header ? 1 : 0));
        textBytes = text.TotalBytes();
    } else {
        if (!text.Open(textPath, delimiter, settings.Encoding)) return notOpened(text);
        columns.assign(static_cast<size_t>(kMaxColumns) + 1, Column{});
        exponents.assign(static_cast<size_t>(kMaxColumns), ExponentNumbers{});
        std::vector<std::string> names(static_cast<size_t>(kMaxColumns) + 1), labels(names.size());
        const int nameLength = std::max<int>(1, settings.ImportNameLength);
        int64_t line = 0;
        uint64_t nextCheck = kCheckEveryBytes;
        while (text.Next(fields)) {
            ++line;
            if (static_cast<int>(fields.size()) > kMaxColumns)
                return Failed("Import", failed + std::string(CRLF) + "The file has more than" +
                                            NumberText(kMaxColumns) + " columns.");
            varCount = std::max(varCount, static_cast<int>(fields.size()));
            if (header && line == 1) {
                for (size_t f = 0; f < fields.size(); ++f) {
                    std::string name(WithoutBlanks(fields[f]));
                    if (name.empty()) continue;
                    // Braces in names and labels as parentheses; values keep theirs
                    // (every text reaches a results document through its escaping).
                    for (char& c : name) {
                        if (c == '{')
                            c = '(';
                        else if (c == '}')
                            c = ')';
                    }
                    if (static_cast<int>(name.size()) > nameLength) {
                        labels[f + 1] = name;
                        FitReferencedText(name, static_cast<size_t>(nameLength), true);
                    }
                    if (static_cast<unsigned char>(name[0]) < 65) name.insert(0, "Q");
                    for (char& c : name)
                        if (c == '"' || c == ',' || c == '.') c = ' ';
                    names[f + 1] = name;
                }
                continue;
            }
            MeasureFields(fields, columns.data() + 1, exponents.data(), line);
            if (line % kProgressEvery == 0 || text.BytesRead() >= nextCheck) {
                nextCheck = text.BytesRead() + kCheckEveryBytes;
                control.ReportProgress(static_cast<int64_t>(text.BytesRead()),
                                       2 * static_cast<int64_t>(text.TotalBytes()));
                if (control.StopRequested())
                    return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");
            }
        }
        if (text.Failed()) return readFailure(text);
        columns.resize(static_cast<size_t>(varCount) + 1);
        cb.VarCount = static_cast<int16_t>(varCount);
        int start = 1;
        for (int i = 1; i <= varCount; ++i) {
            Column& c = columns[static_cast<size_t>(i)];
            // A field holds at most kMaxTextField characters: a longer text
            // is cut (and said so), a longer number is no number a study
            // holds and is taken as text.
            if (!c.text &&
                std::max(c.width, c.integerDigits + (c.decimals != 0 ? 1 + c.decimals : 0)) > kMaxTextField)
                c.text = true;
            if (c.text) c.width = std::min(c.width, kMaxTextField);
            if (!c.text) {
                const int w = c.integerDigits + (c.decimals != 0 ? 1 + c.decimals : 0);
                c.width = std::max(c.width, w);
                c.integerDigits = c.decimals != 0 ? c.width - c.decimals - 1 : c.width;
                cb.VarFormats[i] =
                    "N" + IntegerText(c.width) + (c.decimals != 0 ? "." + IntegerText(c.decimals) : "");
            } else {
                cb.VarFormats[i] = "A" + IntegerText(c.width);
            }
            c.start = start;
            cb.VarStartColumns[i] = start;
            start += c.width;
            cb.VarNames[i] = names[static_cast<size_t>(i)];
            cb.VarQuestions[i] = labels[static_cast<size_t>(i)];
            cb.VarResponses[i].clear();
            cb.VarMissingAllowedFlags[i] = -1;
            cb.VarCapsLockFlags[i] = 0;
            cb.VarAutoAdvanceFlags[i] = 0;
        }
        MakeNamesUnique(1);
        recordLength = start - 1;
        measuredLines = line;
        counted = std::max<int64_t>(0, line - (header ? 1 : 0));
        textBytes = text.TotalBytes();
    }
    // The data file is measured before it is written: a few wide fields make
    // every record as wide. (A new study's text made from a measured source,
    // a workbook's or a database's rows, was measured as it was made; a
    // study's own records are measured against that source.)
    if (request.UseExistingCodebook || !request.Measured) {
        const uint64_t bytes =
            static_cast<uint64_t>(counted) * (static_cast<uint64_t>(std::max(recordLength, 0)) + 2);
        const uint64_t sourceBytes = request.Measured ? request.MeasuredSourceBytes : textBytes;
        if (bytes > ImportWriteBudget(sourceBytes))
            return Failed("Import", failed + std::string(CRLF) +
                                        ImportBudgetRefusal(
                                            request.Measured ? request.MeasuredWhat : "The text file makes",
                                            static_cast<size_t>(varCount), counted, bytes, sourceBytes,
                                            request.Measured ? request.MeasuredSource : ImportSource{}));
    }

    for (Column& c : columns) {
        c.inside = c.start >= 1 && c.width >= 0 && int64_t{c.start} - 1 + c.width <= recordLength;
        c.end = c.inside ? c.start - 1 + c.width : 0;
    }
    // A write that fails (a full disk, a file-size limit) says which file and why.
    const auto notWritten = [&](const FileResult& r) {
        return Failed("Import", failed + std::string(CRLF) + r.Message);
    };
    SafeFileWriter out;
    if (FileResult r = out.Open(dataPath); !r) return notWritten(r);
    if (FileResult copied = append ? CopyDataUpToEndMark(dataPath, out) : FileResult{}; !copied) {
        if (FileResult r = out.Write({}); !r) return notWritten(r);
        return copied.Message.empty() ? Failed("Import", failed) : notWritten(copied);
    }

    // The file was changed in its place while it was read.
    const auto changedFile = [&]() {
        return Failed("Import", failed + std::string(CRLF) +
                                    "The file changed while it was imported; nothing was imported. Import "
                                    "it again when no program is writing it.");
    };
    RarePlacing rare(request, recordLength, static_cast<size_t>(varCount));
    // The second reading takes the bytes of the first again, from the one
    // descriptor: a file put in the name's place meanwhile is not read.
    control.ReportProgress(static_cast<int64_t>(text.TotalBytes()),
                           2 * static_cast<int64_t>(text.TotalBytes()));
    if (!text.Rewind()) return notOpened(text);
    // (What the first reading found; a reader lists NULs only once it has met one.)
    fields.nuls.clear();
    // Each record is blanks, then its fields, then CR LF.
    std::string record;
    int64_t& line = rare.line;
    const int64_t progressBase = static_cast<int64_t>(text.TotalBytes());
    const int64_t progressTotal = progressBase + static_cast<int64_t>(text.TotalBytes());
    uint64_t nextCheck = kCheckEveryBytes;
    uint64_t written = 0, nextWriteCheck = kCheckEveryBytes;
    // What the header held.
    std::vector<Cp1252Changes> headerLosses(static_cast<size_t>(varCount));
    std::vector<const Cp1252Changes*>& changeOf = rare.changeOf;
    // By variable, the NUL characters of its values and of its header.
    std::vector<NulCharacters> nulLosses(static_cast<size_t>(varCount));
    std::vector<size_t> headerNuls(static_cast<size_t>(varCount));
    const auto variables = static_cast<size_t>(varCount);
    const Column* const placedColumns = columns.data() + 1;
    const size_t recordBytes = static_cast<size_t>(std::max(recordLength, 0));
    record.assign(recordBytes, ' ');
    record += CRLF;
    while (text.Next(fields)) {
        ++line;
        if (__builtin_expect(!fields.nuls.empty(), 0))
            CountNuls(fields, line, header && line == 1, !request.UseExistingCodebook, nulLosses, headerNuls);
        for (const RecordFields::Changed& c : fields.changed)
            if (c.field < changeOf.size())
                changeOf[c.field] = &c.changes; // a field past them is refused whole
        if (header && line == 1) {
            // Names in notes, in part when long; a field past the variables
            // too, as its values are refused.
            std::vector<std::string>& headerTexts = rare.headerTexts;
            headerTexts.resize(
                std::max(headerTexts.size(), std::min(fields.size(), static_cast<size_t>(kMaxColumns))));
            for (size_t f = 0; f < fields.size() && f < headerTexts.size(); ++f)
                headerTexts[f] = std::string(fields[f].substr(0, 100));
            // (An existing study's names stay: its header lost nothing.)
            for (size_t f = 0; !request.UseExistingCodebook && f < fields.size() && f < headerLosses.size();
                 ++f) {
                Cp1252Changes& h = headerLosses[f];
                if (changeOf[f]) h = *changeOf[f];
                if (request.CountReferences) h.referenced = CountKeptReferences(fields[f]);
            }
            for (const RecordFields::Changed& c : fields.changed)
                if (c.field < changeOf.size()) changeOf[c.field] = nullptr;
            continue;
        }
        // A file changed in its place since the first reading: what it holds
        // now was not measured.
        if (line > measuredLines) return changedFile();
        std::memset(record.data(), ' ', recordBytes);
        PlaceFields(fields, placedColumns, variables, record.data(), recordLength,
                    fields.changed.empty() && !request.CountReferences && !text.Utf16(), rare);
        for (const RecordFields::Changed& c : fields.changed)
            if (c.field < changeOf.size()) changeOf[c.field] = nullptr;
        if (FileResult r = out.Write(record); !r) return notWritten(r);
        // Stop is looked for by the bytes read and by the bytes written: a
        // short line may make a wide record.
        written += record.size();
        if (line % kProgressEvery == 0 || text.BytesRead() >= nextCheck || written >= nextWriteCheck) {
            nextCheck = text.BytesRead() + kCheckEveryBytes;
            nextWriteCheck = written + kCheckEveryBytes;
            control.ReportProgress(progressBase + static_cast<int64_t>(text.BytesRead()), progressTotal);
            if (control.StopRequested())
                return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");
        }
    }
    if (text.Failed()) return readFailure(text);
    if (text.Changed()) return changedFile();
    std::string notes = rare.Notes();
    // What the variables lost comes first: a few notes, one or two a variable.
    const std::string end = std::string(CRLF) + std::string(CRLF);
    VariableNotes variableNotes;
    for (size_t f = 0; f < static_cast<size_t>(varCount); ++f) {
        std::string n;
        const Cp1252Changes& h = headerLosses[f];
        if (h.referenced != 0 || h.malformed != 0) {
            n += rare.Where(1, f) + "The header held ";
            if (h.referenced != 0) n += KeptReferencesText(static_cast<int64_t>(h.referenced));
            if (h.referenced != 0 && h.malformed != 0) n += " and ";
            if (h.malformed != 0)
                n += IntegerText(static_cast<int64_t>(h.malformed)) +
                     (h.malformed == 1 ? " byte sequence" : " byte sequences") +
                     " not read as UTF-8, written as ?";
            n += "." + end;
        }
        if (headerNuls[f] != 0)
            n += rare.Where(1, f) + "The header held " +
                 NulCharactersText(static_cast<int64_t>(headerNuls[f])) + "." + end;
        if (f < exponents.size() && exponents[f].count != 0 && exponents[f].numbersOnly &&
            columns[f + 1].text) {
            const ExponentNumbers& e = exponents[f];
            n += rare.Where(e.firstLine, f) + "The variable holds text: " +
                 (e.count == 1
                      ? std::string("1 of its values is a number in exponent form, here (")
                      : IntegerText(e.count) + " of its values are numbers in exponent form, the first "
                                               "of them here (") +
                 e.first + "), and a number is read in plain decimals only." + end;
        }
        const auto at = [&](int64_t record) { return rare.Where(record, f); };
        n += CharacterLossNotes(rare.losses[f], at) + NulCharacterNote(nulLosses[f], at);
        variableNotes.Add(n);
    }
    notes.insert(0, variableNotes.Text());
    if (text.OddLastByte() != 0)
        notes.insert(0, "The file is UTF-16 and ends in a single byte (byte" +
                            NumberText(static_cast<double>(text.OddLastByte())) +
                            "), half of a character: it was left out." + end);
    if (request.UseExistingCodebook) {
        if (FileResult r = out.Commit(); !r) return notWritten(r);
    } else {
        // The new codebook and its data file replace the study's together.
        std::string codebookFile = codebookPath;
        SafeFileWriter codebookOut;
        if (FileResult r = StageCodeBook(codebookFile, codebookOut); !r) return notWritten(r);
        if (FileResult r = CommitFiles(codebookOut.TargetPath(), {&out, &codebookOut}); !r)
            return notWritten(r);
    }

    const int64_t records = std::max<int64_t>(0, line - (header ? 1 : 0));
    std::string message = "Import was successful!" + std::string(CRLF) + std::string(CRLF);
    if (append)
        message += NumberText(static_cast<double>(records)) + " records have been added to the data file.";
    else
        message += "The new Orvalis file contains" + NumberText(varCount) + " variables and" +
                   NumberText(static_cast<double>(records)) + " records.";
    ConverterOutcome o = Succeeded("Import", message);
    if (!notes.empty()) {
        o.Message += std::string(CRLF) + std::string(CRLF) +
                     "At least one error was encountered. A description has been saved in the clipboard.";
        o.Report = notes;
        o.ReportPath = WriteReportFile(settings.ProjectPath, notes);
    }
    o.Records = records;
    o.Variables = varCount;
    control.ReportProgress(progressTotal, progressTotal);
    return o;
}
