#include "analysis/interpreter/DataFileSort.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <queue>

#include "analysis/interpreter/DataPassState.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/StringFunctions.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

namespace {

constexpr double kBlankSortKey = -1.6E+38;
constexpr int kTextKeyWidth = 10;
constexpr size_t kMaxMergeFanIn = 200;

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// An open file descriptor closed when it goes.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            Close();
            fd = o.fd;
            o.fd = -1;
        }
        return *this;
    }
    ~Fd() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void PutBigEndian(unsigned char* out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
}

uint64_t GetBigEndian(const unsigned char* in, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | in[i];
    return v;
}

// A double as 8 bytes that compare like the numbers.
void PutOrderedDouble(unsigned char* out, double value) {
    if (value == 0) value = 0; // -0 and 0 are one key
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits & 0x8000000000000000ULL) ? ~bits : (bits | 0x8000000000000000ULL);
    PutBigEndian(out, bits, 8);
}

// Sorts entries of fixed size in 64-bit words: the key bytes (as their
// big-endian words, so that words compare as the bytes do), then the
// record's position (which makes equal keys keep the input order) and its
// length, with the record's number in the input above the length's 32 bits.
class EntryLayout {
public:
    EntryLayout(const std::vector<SortKeyField>& keys, bool descending)
        : keys_(keys), descending_(descending) {
        for (const auto& k : keys)
            keyBytes_ += 8 + (k.alphanumeric && k.width > kTextKeyWidth ? static_cast<size_t>(k.width) : 0);
        keyWords_ = (keyBytes_ + 7) / 8;
        scratch_.resize(keyWords_ * 8);
    }
    size_t Words() const { return keyWords_ + 2; }

    void Encode(std::string_view record, uint64_t position, uint32_t length, uint32_t ordinal,
                uint64_t* out) const {
        unsigned char* bytes = scratch_.data();
        unsigned char* p = bytes;
        for (const auto& k : keys_) {
            std::string_view field;
            size_t from = static_cast<size_t>(std::max(k.start, 1) - 1);
            if (from < record.size()) field = record.substr(from, static_cast<size_t>(std::max(k.width, 0)));
            double key = 0;
            if (IsAllBlanks(field))
                key = kBlankSortKey;
            else if (k.alphanumeric)
                key = TextSortKey(field);
            else
                key = Val(field);
            PutOrderedDouble(p, key);
            p += 8;
            if (k.alphanumeric && k.width > kTextKeyWidth) {
                // Equal leading keys are ordered by the whole field, by code.
                size_t w = static_cast<size_t>(k.width);
                std::memset(p, 0, w);
                if (!IsAllBlanks(field)) std::memcpy(p, field.data(), field.size());
                p += w;
            }
        }
        if (descending_)
            for (unsigned char* q = bytes; q < bytes + keyBytes_; ++q)
                *q = static_cast<unsigned char>(~*q);
        std::memset(p, 0, keyWords_ * 8 - keyBytes_); // the same padding for every entry
        for (size_t w = 0; w < keyWords_; ++w)
            out[w] = GetBigEndian(bytes + 8 * w, 8);
        out[keyWords_] = position;
        out[keyWords_ + 1] = (static_cast<uint64_t>(ordinal) << 32) | length;
    }

    uint64_t Position(const uint64_t* entry) const { return entry[keyWords_]; }
    uint32_t Length(const uint64_t* entry) const { return static_cast<uint32_t>(entry[keyWords_ + 1]); }
    uint32_t Ordinal(const uint64_t* entry) const {
        return static_cast<uint32_t>(entry[keyWords_ + 1] >> 32);
    }
    // Keys first, then the position.
    bool Less(const uint64_t* a, const uint64_t* b) const {
        for (size_t w = 0; w <= keyWords_; ++w)
            if (a[w] != b[w]) return a[w] < b[w];
        return false;
    }

private:
    std::vector<SortKeyField> keys_;
    bool descending_;
    size_t keyBytes_ = 0;
    size_t keyWords_ = 0;
    mutable std::vector<unsigned char> scratch_;
};

// An unnamed temporary file beside `near` (removed by the system when closed).
bool MakeRunFile(const std::string& folder, Fd& out, std::string& error) {
    std::string pattern = JoinPath(folder.empty() ? "." : folder, ".sortrun.XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = SystemError("Cannot create a sort run file in " + folder);
        return false;
    }
    ::unlink(name.data());
    out = Fd(fd);
    return true;
}

// Reads a run file entry by entry through a buffer.
class RunReader {
public:
    RunReader(int fd, size_t words) : fd_(fd), words_(words) { buffer_.resize(words * 4096); }
    bool Start() { return ::lseek(fd_, 0, SEEK_SET) == 0 && Fill(); }
    const uint64_t* Current() const { return buffer_.data() + pos_; }
    bool AtEnd() const { return pos_ >= filled_; }
    bool Advance() {
        pos_ += words_;
        if (pos_ >= filled_) return Fill();
        return true;
    }
    bool failed = false;

private:
    bool Fill() {
        const size_t size = buffer_.size() * sizeof(uint64_t);
        auto* bytes = reinterpret_cast<char*>(buffer_.data());
        size_t got = 0;
        while (got < size) {
            ssize_t n = ::read(fd_, bytes + got, size - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                failed = true;
                return false;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        const size_t words = got / sizeof(uint64_t);
        filled_ = words - words % words_;
        pos_ = 0;
        return true;
    }
    int fd_;
    size_t words_;
    std::vector<uint64_t> buffer_;
    size_t pos_ = 0;
    size_t filled_ = 0;
};

// Merges runs, handing each entry in order to `sink`.
template <typename Sink>
bool MergeRuns(std::vector<Fd>& runs, const EntryLayout& layout, Sink&& sink, std::string& error) {
    std::vector<std::unique_ptr<RunReader>> readers;
    for (auto& r : runs) {
        readers.push_back(std::make_unique<RunReader>(r.fd, layout.Words()));
        if (!readers.back()->Start()) {
            error = SystemError("Cannot read a sort run file");
            return false;
        }
    }
    auto greater = [&](size_t a, size_t b) {
        return layout.Less(readers[b]->Current(), readers[a]->Current());
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(greater)> heap(greater);
    for (size_t i = 0; i < readers.size(); ++i)
        if (!readers[i]->AtEnd()) heap.push(i);
    while (!heap.empty()) {
        size_t i = heap.top();
        heap.pop();
        if (!sink(readers[i]->Current())) return false;
        if (!readers[i]->Advance()) {
            error = SystemError("Cannot read a sort run file");
            return false;
        }
        if (!readers[i]->AtEnd()) heap.push(i);
    }
    return true;
}

} // namespace

double TextSortKey(std::string_view field) {
    double key = 0;
    for (int k = 0; k < kTextKeyWidth; ++k) {
        int code = 0;
        if (static_cast<size_t>(k) < field.size()) {
            unsigned char c = static_cast<unsigned char>(field[static_cast<size_t>(k)]);
            if (c >= '0' && c <= '9')
                code = c - '0' + 1;
            else if (c >= 'A' && c <= 'Z')
                code = c - 'A' + 11;
            else if (c >= 'a' && c <= 'z')
                code = c - 'a' + 11;
        }
        key = key * 37 + code; // exact: 37^10 is below 2^53
    }
    return key;
}

size_t FindPathSeparator(std::string_view path) {
    size_t p = path.find_last_of("/\\:");
    return p == std::string_view::npos ? 0 : p + 1;
}

FileResult SortRecords(const std::string& inputPath, const std::string& outputPath,
                       const std::vector<SortKeyField>& keys, bool descending, size_t memoryBudget,
                       const std::string& ordinalsPath) {
    FileResult result;
    auto fail = [&result](std::string message) {
        result.Ok = false;
        result.Message = std::move(message);
        return result;
    };
    // Mapped, so that the records are copied out in their new order straight
    // from memory.
    DataFileReader input;
    if (!input.OpenMapped(inputPath)) return fail(input.ErrorMessage());

    const EntryLayout layout(keys, descending);
    const size_t words = layout.Words();
    const size_t entryBytes = words * sizeof(uint64_t);
    const size_t chunkEntries = std::max<size_t>(memoryBudget / (entryBytes + sizeof(uint32_t)), 16);
    std::vector<uint64_t> chunk; // `count` entries of `words` words
    size_t count = 0;
    std::vector<uint32_t> order;
    std::vector<Fd> runs;
    std::string folder = outputPath.substr(0, FindPathSeparator(outputPath));
    std::string error;
    auto entry = [&](size_t i) { return chunk.data() + i * words; };

    auto sortChunk = [&]() {
        order.resize(count);
        for (size_t i = 0; i < count; ++i)
            order[i] = static_cast<uint32_t>(i);
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return layout.Less(entry(a), entry(b)); });
    };
    auto writeWords = [&](int fd, const std::vector<uint64_t>& buf) {
        return WriteAll(fd, reinterpret_cast<const char*>(buf.data()), buf.size() * sizeof(uint64_t));
    };
    auto spill = [&]() -> bool {
        sortChunk();
        Fd run;
        if (!MakeRunFile(folder, run, error)) return false;
        std::vector<uint64_t> out;
        out.reserve(std::min<size_t>(count * words, size_t{1} << 19));
        for (uint32_t i : order) {
            out.insert(out.end(), entry(i), entry(i) + words);
            if (out.size() >= (size_t{1} << 19)) {
                if (!writeWords(run.fd, out)) {
                    error = SystemError("Cannot write a sort run file");
                    return false;
                }
                out.clear();
            }
        }
        if (!writeWords(run.fd, out)) {
            error = SystemError("Cannot write a sort run file");
            return false;
        }
        runs.push_back(std::move(run));
        count = 0;
        return true;
    };

    // Read the records in order, keying each one straight into the chunk.
    uint64_t ordinal = 0;
    while (input.Next()) {
        const std::string_view text = input.Record();
        if (text.size() > UINT32_MAX) return fail("A record of " + inputPath + " is too long to sort.");
        if (!ordinalsPath.empty() && ordinal > UINT32_MAX)
            return fail(inputPath + " has too many records to trace through a sort.");
        if (count == chunkEntries && !spill()) return fail(error);
        if (chunk.size() < (count + 1) * words)
            chunk.resize(std::min(std::max(chunk.size() * 2, words * 4096), chunkEntries * words));
        layout.Encode(text, input.RecordOffset(), static_cast<uint32_t>(text.size()),
                      static_cast<uint32_t>(ordinal), entry(count));
        ++count;
        ++ordinal;
    }
    if (input.Failed()) return fail(input.ErrorMessage());

    SafeFileWriter writer;
    if (FileResult opened = writer.Open(outputPath); !opened) return fail(opened.Message);
    SafeFileWriter ordinals;
    if (!ordinalsPath.empty())
        if (FileResult opened = ordinals.Open(ordinalsPath); !opened) return fail(opened.Message);
    // Each record goes straight into the writer's buffer with its CR LF.
    auto emit = [&](const uint64_t* e) -> bool {
        std::string_view record;
        if (!input.RecordAt(layout.Position(e), layout.Length(e), record)) {
            error = input.ErrorMessage();
            return false;
        }
        const FileResult w = writer.WriteInPlace(record.size() + 2, [record](char* out) {
            std::memcpy(out, record.data(), record.size());
            out[record.size()] = '\r';
            out[record.size() + 1] = '\n';
        });
        if (!w) {
            error = w.Message;
            return false;
        }
        if (!ordinalsPath.empty()) {
            const uint32_t number = layout.Ordinal(e);
            const FileResult o = ordinals.WriteInPlace(
                sizeof number, [number](char* out) { std::memcpy(out, &number, sizeof number); });
            if (!o) {
                error = o.Message;
                return false;
            }
        }
        return true;
    };

    if (runs.empty()) {
        sortChunk();
        for (uint32_t i : order)
            if (!emit(entry(i))) return fail(error);
    } else {
        if (count > 0 && !spill()) return fail(error);
        chunk = {};
        order = {};
        // Merge in stages when there are more runs than files worth keeping open.
        while (runs.size() > kMaxMergeFanIn) {
            std::vector<Fd> next;
            for (size_t first = 0; first < runs.size(); first += kMaxMergeFanIn) {
                std::vector<Fd> group;
                for (size_t j = first; j < std::min(runs.size(), first + kMaxMergeFanIn); ++j)
                    group.push_back(std::move(runs[j]));
                Fd merged;
                if (!MakeRunFile(folder, merged, error)) return fail(error);
                std::vector<uint64_t> buf;
                bool ok = MergeRuns(
                    group, layout,
                    [&](const uint64_t* e) {
                        buf.insert(buf.end(), e, e + words);
                        if (buf.size() >= (size_t{1} << 19)) {
                            if (!writeWords(merged.fd, buf)) return false;
                            buf.clear();
                        }
                        return true;
                    },
                    error);
                if (!ok || !writeWords(merged.fd, buf))
                    return fail(error.empty() ? SystemError("Cannot write a sort run file") : error);
                next.push_back(std::move(merged));
            }
            runs = std::move(next);
        }
        if (!MergeRuns(runs, layout, emit, error)) return fail(error);
    }
    if (!ordinalsPath.empty())
        if (FileResult c = ordinals.Commit(); !c) return fail(c.Message);
    if (FileResult c = writer.Commit(); !c) return fail(c.Message);
    return result;
}

namespace {

const char* const kSortError = "Error in SORT procedure.";
const char* const kGenericFailure = "Application-defined or object-defined error";

void SortFailure(const std::string& description) {
    Errors().ErrorFlag = -1;
    Errors().ErrorMessage = std::string(kSortError) + "\r\n" + description + "\r\n\r\n";
}

} // namespace

void SortDataFile(const std::string& ordinalsPath) {
    ProcedureState& s = Procedure();
    Errors().ErrorFlag = 0;
    // The first entry and its marker come off the list.
    std::string entry;
    size_t marker = s.VariableList3.find("*EOS*");
    if (marker == std::string::npos) {
        entry = s.VariableList3;
        s.VariableList3.clear();
    } else {
        entry = s.VariableList3.substr(0, marker);
        s.VariableList3.erase(0, marker + 5);
    }
    if (entry.empty() || entry.back() != '/') entry += '/';
    size_t slash1 = entry.find('/');
    size_t slash2 = entry.find('/', slash1 + 1);
    if (slash2 == std::string::npos) {
        SortFailure(kGenericFailure);
        return;
    }
    size_t slash3 = entry.find('/', slash2 + 1);
    std::string order =
        entry.substr(slash2 + 1, slash3 == std::string::npos ? std::string::npos : slash3 - slash2 - 1);
    bool descending = order == "D" || order == "d";
    std::vector<int> variables;
    std::string keysText = entry.substr(0, slash1);
    size_t from = 0;
    for (;;) {
        size_t comma = keysText.find(',', from);
        double v = Val(std::string_view(keysText).substr(from, comma == std::string::npos ? std::string::npos
                                                                                          : comma - from));
        if (v != 0) variables.push_back(static_cast<int>(v));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (variables.empty()) {
        SortFailure(kGenericFailure);
        return;
    }

    int16_t readFlag = 0;
    std::string readMessage;
    ReadCodeBook(0, s.CodebookPaths[0], readFlag, readMessage);
    const CodebookTables& cb = Codebook();
    std::vector<SortKeyField> keys;
    for (int v : variables) {
        if (v < 1 || v > cb.VarCount) {
            SortFailure("Variable number " + NumberToText(v) + " is not in the codebook " +
                        s.CodebookPaths[0] + ".");
            return;
        }
        const std::string& format = cb.VarFormats[static_cast<size_t>(v)];
        keys.push_back({cb.VarStartColumns[static_cast<size_t>(v)], FieldWidth(format),
                        !format.empty() && (format[0] == 'A' || format[0] == 'a')});
    }
    std::string input = s.SortActive != 0 ? s.StudyStem + ".dat" : s.DataPath;
    FileResult r =
        SortRecords(input, s.DataPath, keys, descending, DataPass().SortMemoryBudget, ordinalsPath);
    if (!r) {
        SortFailure(r.Message);
        return;
    }
    std::string stem = "/" + SettingsFile().LoginName + ".dat";
    std::string tail =
        s.DataPath.size() >= stem.size() ? s.DataPath.substr(s.DataPath.size() - stem.size()) : "";
    if (UpperCase(tail) != UpperCase(stem)) s.ProcedureDataFile = s.DataPath;
    Errors().ErrorFlag = 0;
}
