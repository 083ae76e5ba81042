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

// Sorts entries of fixed size: key bytes, then the record's position (which
// makes equal keys keep the input order) and its length.
class EntryLayout {
public:
    EntryLayout(const std::vector<SortKeyField>& keys, bool descending)
        : keys_(keys), descending_(descending) {
        for (const auto& k : keys)
            keyBytes_ += 8 + (k.alphanumeric && k.width > kTextKeyWidth ? static_cast<size_t>(k.width) : 0);
    }
    size_t KeyBytes() const { return keyBytes_; }
    size_t Stride() const { return keyBytes_ + 12; }

    void Encode(std::string_view record, uint64_t position, uint32_t length, unsigned char* out) const {
        unsigned char* p = out;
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
            for (unsigned char* q = out; q < out + keyBytes_; ++q)
                *q = static_cast<unsigned char>(~*q);
        PutBigEndian(p, position, 8);
        PutBigEndian(p + 8, length, 4);
    }

    uint64_t Position(const unsigned char* entry) const { return GetBigEndian(entry + keyBytes_, 8); }
    uint32_t Length(const unsigned char* entry) const {
        return static_cast<uint32_t>(GetBigEndian(entry + keyBytes_ + 8, 4));
    }
    bool Less(const unsigned char* a, const unsigned char* b) const {
        return std::memcmp(a, b, keyBytes_ + 8) < 0;
    }

private:
    std::vector<SortKeyField> keys_;
    bool descending_;
    size_t keyBytes_ = 0;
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
    RunReader(int fd, size_t stride) : fd_(fd), stride_(stride) { buffer_.resize(stride * 4096); }
    bool Start() { return ::lseek(fd_, 0, SEEK_SET) == 0 && Fill(); }
    const unsigned char* Current() const { return buffer_.data() + pos_; }
    bool AtEnd() const { return pos_ >= filled_; }
    bool Advance() {
        pos_ += stride_;
        if (pos_ >= filled_) return Fill();
        return true;
    }
    bool failed = false;

private:
    bool Fill() {
        size_t got = 0;
        while (got < buffer_.size()) {
            ssize_t n = ::read(fd_, buffer_.data() + got, buffer_.size() - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                failed = true;
                return false;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        filled_ = got - got % stride_;
        pos_ = 0;
        return true;
    }
    int fd_;
    size_t stride_;
    std::vector<unsigned char> buffer_;
    size_t pos_ = 0;
    size_t filled_ = 0;
};

// Merges runs, handing each entry in order to `sink`.
template <typename Sink>
bool MergeRuns(std::vector<Fd>& runs, const EntryLayout& layout, Sink&& sink, std::string& error) {
    std::vector<std::unique_ptr<RunReader>> readers;
    for (auto& r : runs) {
        readers.push_back(std::make_unique<RunReader>(r.fd, layout.Stride()));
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
                       const std::vector<SortKeyField>& keys, bool descending, size_t memoryBudget) {
    FileResult result;
    auto fail = [&result](std::string message) {
        result.ok = false;
        result.error = std::move(message);
        return result;
    };
    DataFileReader input;
    if (!input.Open(inputPath)) return fail(input.ErrorMessage());

    EntryLayout layout(keys, descending);
    const size_t stride = layout.Stride();
    size_t chunkEntries = std::max<size_t>(memoryBudget / (stride + sizeof(uint32_t)), 16);
    std::vector<unsigned char> chunk;
    std::vector<uint32_t> order;
    std::vector<Fd> runs;
    std::string folder = outputPath.substr(0, FindPathSeparator(outputPath));
    std::string error;

    auto sortChunk = [&]() {
        size_t n = chunk.size() / stride;
        order.resize(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = static_cast<uint32_t>(i);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return layout.Less(chunk.data() + a * stride, chunk.data() + b * stride);
        });
    };
    auto spill = [&]() -> bool {
        sortChunk();
        Fd run;
        if (!MakeRunFile(folder, run, error)) return false;
        std::vector<unsigned char> out;
        out.reserve(std::min<size_t>(order.size() * stride, size_t{1} << 22));
        for (uint32_t i : order) {
            out.insert(out.end(), chunk.data() + i * stride, chunk.data() + (i + 1) * stride);
            if (out.size() >= (size_t{1} << 22)) {
                if (!WriteAll(run.fd, reinterpret_cast<const char*>(out.data()), out.size())) {
                    error = SystemError("Cannot write a sort run file");
                    return false;
                }
                out.clear();
            }
        }
        if (!WriteAll(run.fd, reinterpret_cast<const char*>(out.data()), out.size())) {
            error = SystemError("Cannot write a sort run file");
            return false;
        }
        runs.push_back(std::move(run));
        chunk.clear();
        return true;
    };

    // Read the records in order, keying each one.
    {
        std::vector<unsigned char> entry(stride);
        while (input.Next()) {
            std::string_view text = input.Record();
            if (text.size() > UINT32_MAX) return fail("A record of " + inputPath + " is too long to sort.");
            layout.Encode(text, input.RecordOffset(), static_cast<uint32_t>(text.size()), entry.data());
            chunk.insert(chunk.end(), entry.begin(), entry.end());
            if (chunk.size() / stride >= chunkEntries && !spill()) return fail(error);
        }
        if (input.Failed()) return fail(input.ErrorMessage());
    }

    SafeFileWriter writer;
    if (FileResult opened = writer.Open(outputPath); !opened) return fail(opened.error);
    std::string out;
    auto emit = [&](const unsigned char* e) -> bool {
        std::string_view record;
        if (!input.RecordAt(layout.Position(e), layout.Length(e), record)) {
            error = input.ErrorMessage();
            return false;
        }
        out += record;
        out += "\r\n";
        if (out.size() >= (size_t{1} << 20)) {
            if (FileResult w = writer.Write(out); !w) {
                error = w.error;
                return false;
            }
            out.clear();
        }
        return true;
    };

    if (runs.empty()) {
        sortChunk();
        for (uint32_t i : order)
            if (!emit(chunk.data() + i * stride)) return fail(error);
    } else {
        if (!chunk.empty() && !spill()) return fail(error);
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
                std::vector<unsigned char> buf;
                bool ok = MergeRuns(
                    group, layout,
                    [&](const unsigned char* e) {
                        buf.insert(buf.end(), e, e + stride);
                        if (buf.size() >= (size_t{1} << 22)) {
                            if (!WriteAll(merged.fd, reinterpret_cast<const char*>(buf.data()), buf.size()))
                                return false;
                            buf.clear();
                        }
                        return true;
                    },
                    error);
                if (!ok || !WriteAll(merged.fd, reinterpret_cast<const char*>(buf.data()), buf.size()))
                    return fail(error.empty() ? SystemError("Cannot write a sort run file") : error);
                next.push_back(std::move(merged));
            }
            runs = std::move(next);
        }
        if (!MergeRuns(runs, layout, emit, error)) return fail(error);
    }
    if (FileResult w = writer.Write(out); !w) return fail(w.error);
    if (FileResult c = writer.Commit(); !c) return fail(c.error);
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

void SortDataFile() {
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
    FileResult r = SortRecords(input, s.DataPath, keys, descending, DataPass().SortMemoryBudget);
    if (!r) {
        SortFailure(r.error);
        return;
    }
    std::string stem = "/" + SettingsFile().LoginName + ".dat";
    std::string tail =
        s.DataPath.size() >= stem.size() ? s.DataPath.substr(s.DataPath.size() - stem.size()) : "";
    if (UpperCase(tail) != UpperCase(stem)) s.ProcedureDataFile = s.DataPath;
    Errors().ErrorFlag = 0;
}
