/*
 * Sorts the records of a fixed-column data file by one or more fields, in memory when they fit the
 * budget and otherwise through temporary runs that are merged. SortDataFile takes a request off
 * the procedure's list, looks the variables up in the codebook and calls SortRecords. There each
 * record gets an entry of 64-bit words from EntryLayout, and later comparisons use these words
 * alone. Chunks over the budget go out through RunWriter and come back through RunReader and
 * MergeRuns. The output is committed last, and SortDataFile reports a failure through the shared
 * error state.
 */
#include "analysis/interpreter/DataFileSort.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <queue>

#include "analysis/interpreter/DataPassState.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/ScratchFile.h"
#include "base/StringFunctions.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

namespace {

// Blank fields get this key in numeric and text fields alike. Text keys start at 0, so blanks come
// before them in ascending order and after them in descending order.
constexpr double kBlankSortKey = -1.6E+38;
// With 11 characters the base-37 key could pass 2^53 and TextSortKey would no longer be exact.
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
    // The source is left at -1 so that one object closes the descriptor; runs are moved as vectors
    // grow and as merge groups take them over.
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

// A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
// interrupted call is simply repeated.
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
    // Setting the sign bit puts non-negative numbers above the negative ones, and inverting all
    // bits reverses the order of the negatives. So -2 starts with 3FFF, -1 with 400F and 1 with
    // BFF0, which is their order as numbers.
    bits = (bits & 0x8000000000000000ULL) ? ~bits : (bits | 0x8000000000000000ULL);
    PutBigEndian(out, bits, 8);
}

// Sorts entries of fixed size in 64-bit words: the key bytes (as their
// big-endian words, so that words compare as the bytes do), then the
// record's number in the input (which makes equal keys keep the input
// order) and its length.
class EntryLayout {
public:
    // A numeric key takes 8 bytes and a text key of width 15 takes 8+15. Together these are 31
    // bytes, rounded up to 4 words, and with the record number and length an entry has 6 words.
    EntryLayout(const std::vector<SortKeyField>& keys, bool descending)
        : keys_(keys), descending_(descending) {
        for (const auto& k : keys)
            keyBytes_ += 8 + (k.alphanumeric && k.width > kTextKeyWidth ? static_cast<size_t>(k.width) : 0);
        keyWords_ = (keyBytes_ + 7) / 8;
        scratch_.resize(keyWords_ * 8);
    }
    size_t Words() const { return keyWords_ + 2; }

    void Encode(std::string_view record, uint64_t ordinal, uint32_t length, uint64_t* out) const {
        unsigned char* bytes = scratch_.data();
        unsigned char* p = bytes;
        for (const auto& k : keys_) {
            std::string_view field;
            // Start columns count from 1, and lower values are treated as 1. A field beyond the
            // end of a short record stays empty, and one that runs over the end is cut there.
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
                // The scratch bytes still hold the previous record's key, so they are cleared
                // first. The zeros also put a field cut short by the record's end before a longer
                // one that begins the same.
                std::memset(p, 0, w);
                if (!IsAllBlanks(field)) std::memcpy(p, field.data(), field.size());
                p += w;
            }
        }
        // Inverting the key bytes reverses their order. The record number is stored later and not
        // inverted, so equal keys keep the input order in a descending sort too.
        if (descending_)
            for (unsigned char* q = bytes; q < bytes + keyBytes_; ++q)
                *q = static_cast<unsigned char>(~*q);
        std::memset(p, 0, keyWords_ * 8 - keyBytes_); // the same padding for every entry
        for (size_t w = 0; w < keyWords_; ++w)
            out[w] = GetBigEndian(bytes + 8 * w, 8);
        out[keyWords_] = ordinal;
        out[keyWords_ + 1] = length;
    }

    uint64_t Ordinal(const uint64_t* entry) const { return entry[keyWords_]; }
    uint32_t Length(const uint64_t* entry) const { return static_cast<uint32_t>(entry[keyWords_ + 1]); }
    // Keys first, then the record's number.
    bool Less(const uint64_t* a, const uint64_t* b) const {
        // The loop runs one word past the keys to take in the record number. These numbers differ
        // for each record, so no two entries tie and the unstable std::sort still gives a stable
        // result; the length is not compared.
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

// A record's bytes in a run file, rounded up to whole words.
size_t PaddedLength(uint32_t length) {
    // Lengths 13 and 16 both give 16. The padding keeps each item in a run at a multiple of 8
    // bytes, so RunReader can use its entry as 64-bit words in place.
    return (static_cast<size_t>(length) + 7) & ~size_t{7};
}

// An unnamed temporary file in `folder` (removed by the system when closed).
bool MakeRunFile(const std::string& folder, Fd& out, std::string& error) {
    const int fd = OpenUnnamedScratchFile(folder, ".sortrun");
    if (fd < 0) {
        error = SystemError("Cannot create a sort run file in " + folder);
        return false;
    }
    out = Fd(fd);
    return true;
}

// Writes the items of a run file (an entry's words, then its record padded
// to whole words) through a buffer.
class RunWriter {
public:
    explicit RunWriter(int fd) : fd_(fd) { buffer_.reserve(kSize); }
    bool Add(const uint64_t* entry, size_t words, const char* record, uint32_t length) {
        const size_t padded = PaddedLength(length);
        // The buffer is emptied before an item that would take it past 1 MiB. A larger item still
        // goes in whole: the buffer grows for it.
        if (buffer_.size() + words * 8 + padded > kSize && !Flush()) return false;
        const auto* e = reinterpret_cast<const char*>(entry);
        buffer_.insert(buffer_.end(), e, e + words * 8);
        buffer_.insert(buffer_.end(), record, record + length);
        buffer_.resize(buffer_.size() + padded - length, '\0');
        return true;
    }
    // The last items stay in the buffer until this is called, and no destructor does it, so it
    // must be called before the run is read. The buffer is emptied even when the write fails.
    bool Flush() {
        const bool ok = WriteAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }

private:
    static constexpr size_t kSize = size_t{1} << 20;
    int fd_;
    std::vector<char> buffer_;
};

// Reads the items of a run file one by one through a buffer.
class RunReader {
public:
    RunReader(int fd, size_t words, size_t bufferBytes) : fd_(fd), headerBytes_(words * sizeof(uint64_t)) {
        buffer_.resize(std::max(bufferBytes, headerBytes_ * 2) / sizeof(uint64_t) + 1);
    }
    bool Start() {
        if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
        begin_ = end_ = 0;
        return Load();
    }
    bool AtEnd() const { return atEnd_; }
    // Pointers from Current and Record hold only until the next Advance, because loading an item
    // may shift or enlarge the buffer.
    const uint64_t* Current() const { return buffer_.data() + begin_ / sizeof(uint64_t); }
    const char* Record() const { return Bytes() + begin_ + headerBytes_; }
    // False when the file cannot be read or ends inside an item.
    bool Advance() {
        begin_ += itemBytes_;
        return Load();
    }

private:
    char* Bytes() { return reinterpret_cast<char*>(buffer_.data()); }
    const char* Bytes() const { return reinterpret_cast<const char*>(buffer_.data()); }
    bool Load() {
        // A run ends properly only when no bytes are left in front of a missing header. Leftover
        // bytes mean an item was cut off, which is reported as a failure, not as the end.
        if (!Ensure(headerBytes_)) {
            if (failed_ || end_ != begin_) return false;
            atEnd_ = true;
            return true;
        }
        // The length is the entry's last word, where EntryLayout::Encode puts it; the two must
        // change together.
        const uint64_t length = Current()[headerBytes_ / sizeof(uint64_t) - 1];
        itemBytes_ = headerBytes_ + PaddedLength(static_cast<uint32_t>(length));
        return Ensure(itemBytes_);
    }
    // The next `need` bytes in the buffer; false at the end of the file
    // before them or when it cannot be read.
    bool Ensure(size_t need) {
        while (end_ - begin_ < need) {
            if (eof_) return false;
            if (begin_ > 0) {
                std::memmove(Bytes(), Bytes() + begin_, end_ - begin_);
                end_ -= begin_;
                begin_ = 0;
            }
            if (need > buffer_.size() * sizeof(uint64_t)) buffer_.resize(need / sizeof(uint64_t) + 1);
            const ssize_t n = ::read(fd_, Bytes() + end_, buffer_.size() * sizeof(uint64_t) - end_);
            if (n < 0) {
                if (errno == EINTR) continue;
                failed_ = true;
                return false;
            }
            if (n == 0) eof_ = true;
            end_ += static_cast<size_t>(n);
        }
        return true;
    }
    int fd_;
    size_t headerBytes_;
    std::vector<uint64_t> buffer_;
    size_t begin_ = 0, end_ = 0, itemBytes_ = 0;
    bool eof_ = false, atEnd_ = false, failed_ = false;
};

// Merges runs, handing each entry and its record in order to `sink`.
template <typename Sink>
bool MergeRuns(std::vector<Fd>& runs, const EntryLayout& layout, size_t memoryBudget, Sink&& sink,
               std::string& error) {
    std::vector<std::unique_ptr<RunReader>> readers;
    // The budget is shared among the readers with one part left over: 9 runs and 100 MiB give 10
    // MiB each. The floor of 64 KiB wins over a small budget, so 200 runs take at least 12.5 MiB.
    const size_t bufferBytes = std::max<size_t>(memoryBudget / (runs.size() + 1), size_t{64} << 10);
    for (auto& r : runs) {
        readers.push_back(std::make_unique<RunReader>(r.fd, layout.Words(), bufferBytes));
        if (!readers.back()->Start()) {
            error = SystemError("Cannot read a sort run file");
            return false;
        }
    }
    // The queue keeps its greatest element on top, so the comparison is turned round to bring up
    // the smallest entry. It looks at each reader's current item, so a reader must be out of the
    // heap while it advances. The sink runs before that, while its pointers still hold.
    auto greater = [&](size_t a, size_t b) {
        return layout.Less(readers[b]->Current(), readers[a]->Current());
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(greater)> heap(greater);
    for (size_t i = 0; i < readers.size(); ++i)
        if (!readers[i]->AtEnd()) heap.push(i);
    while (!heap.empty()) {
        size_t i = heap.top();
        heap.pop();
        if (!sink(readers[i]->Current(), readers[i]->Record())) return false;
        if (!readers[i]->Advance()) {
            error = SystemError("Cannot read a sort run file");
            return false;
        }
        if (!readers[i]->AtEnd()) heap.push(i);
    }
    return true;
}

} // namespace

// Reads the first ten characters as digits in base 37: 0-9 count 1 to 10, letters of either case
// 11 to 36, and other or missing characters 0. "B2" gives (12*37+3)*37^8, just above "B". "a" and
// "A" get equal keys.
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

// Gives the length of the path up to and including its last separator, so "data/x.dat" gives 5 and
// the caller can cut out the folder with it; 0 means there is none.
size_t FindPathSeparator(std::string_view path) {
    size_t p = path.find_last_of("/\\:");
    return p == std::string_view::npos ? 0 : p + 1;
}

// Writes the sorted records with CR LF after each. If `ordinalsPath` is not empty, that file gets
// one 32-bit number per record in output order: the record's place in the input, counted from 0,
// in the machine's byte order. `memoryBudget` limits a chunk, but a single record larger than it
// is still accepted.
FileResult SortRecords(const std::string& inputPath, const std::string& outputPath,
                       const std::vector<SortKeyField>& keys, bool descending, size_t memoryBudget,
                       const std::string& ordinalsPath) {
    FileResult result;
    auto fail = [&result](std::string message) {
        result.Ok = false;
        result.Message = std::move(message);
        return result;
    };
    DataFileReader input;
    if (!input.Open(inputPath)) return fail(input.ErrorMessage());

    // A chunk of records (their bytes, their entries and where each record
    // starts) fills the budget; sorted, it is written out at once when it
    // holds the whole file, else as a run of entries with their records,
    // and the runs are merged.
    const EntryLayout layout(keys, descending);
    const size_t words = layout.Words();
    const size_t perRecord = words * sizeof(uint64_t) + sizeof(uint64_t) + sizeof(uint32_t);
    const size_t maxEntries = std::max<size_t>(memoryBudget / perRecord, 1) + 1;
    std::vector<uint64_t> entries; // `count` entries of `words` words
    std::vector<uint64_t> starts;  // each record's place in `bytes`
    std::vector<char> bytes;
    size_t count = 0;
    std::vector<uint32_t> order;
    std::vector<Fd> runs;
    std::string folder = outputPath.substr(0, FindPathSeparator(outputPath));
    std::string error;
    auto entry = [&](size_t i) { return entries.data() + i * words; };
    // Room for a full chunk is set aside once (no more than the file needs):
    // only what is filled takes memory, and nothing is copied as it grows.
    {
        std::error_code sizeError;
        const auto fileBytes = std::filesystem::file_size(inputPath, sizeError);
        const size_t most = sizeError ? size_t{1} << 20 : static_cast<size_t>(fileBytes) + 1;
        bytes.reserve(std::min(memoryBudget, most));
        entries.reserve(std::min(maxEntries, most) * words);
        starts.reserve(std::min(maxEntries, most));
    }

    auto sortChunk = [&]() {
        order.resize(count);
        for (size_t i = 0; i < count; ++i)
            order[i] = static_cast<uint32_t>(i);
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return layout.Less(entry(a), entry(b)); });
    };
    // Leaves the chunk empty for the next records. Entries and starts keep their size and are
    // overwritten, since `count` alone tells how many are in use.
    auto spill = [&]() -> bool {
        sortChunk();
        Fd run;
        if (!MakeRunFile(folder, run, error)) return false;
        RunWriter out(run.fd);
        for (uint32_t i : order) {
            if (!out.Add(entry(i), words, bytes.data() + starts[i], layout.Length(entry(i)))) {
                error = SystemError("Cannot write a sort run file");
                return false;
            }
        }
        if (!out.Flush()) {
            error = SystemError("Cannot write a sort run file");
            return false;
        }
        runs.push_back(std::move(run));
        count = 0;
        bytes.clear();
        return true;
    };

    // Read the records in order, keying each one into the chunk.
    uint64_t ordinal = 0;
    while (input.Next()) {
        const std::string_view text = input.Record();
        if (text.size() > UINT32_MAX) return fail("A record of " + inputPath + " is too long to sort.");
        if (!ordinalsPath.empty() && ordinal > UINT32_MAX)
            return fail(inputPath + " has too many records to trace through a sort.");
        // One numeric key costs 36 bytes per record besides its text. With a budget of 1000 and 10
        // records of 500 bytes in all, a record of 60 bytes fits (396+500+60 = 956) and one of 120
        // causes a spill. The test on `count` lets an oversized record into an empty chunk.
        if (count > 0 && (count + 1) * perRecord + bytes.size() + text.size() > memoryBudget && !spill())
            return fail(error);
        if (entries.size() < (count + 1) * words) {
            entries.resize((count + 1) * words);
            starts.resize(count + 1);
        }
        starts[count] = bytes.size();
        bytes.insert(bytes.end(), text.begin(), text.end());
        layout.Encode(text, ordinal, static_cast<uint32_t>(text.size()), entry(count));
        ++count;
        ++ordinal;
    }
    if (input.Failed()) return fail(input.ErrorMessage());

    // The output is opened only after the input has been read to its end; SortDataFile can pass
    // the same path for both.
    SafeFileWriter writer;
    if (FileResult opened = writer.Open(outputPath); !opened) return fail(opened.Message);
    SafeFileWriter ordinals;
    if (!ordinalsPath.empty())
        if (FileResult opened = ordinals.Open(ordinalsPath); !opened) return fail(opened.Message);
    // Each record goes straight into the writer's buffer with its CR LF.
    auto emit = [&](const uint64_t* e, const char* data) -> bool {
        const std::string_view record(data, layout.Length(e));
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
            const auto number = static_cast<uint32_t>(layout.Ordinal(e));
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
            if (!emit(entry(i), bytes.data() + starts[i])) return fail(error);
    } else {
        if (count > 0 && !spill()) return fail(error);
        entries = {};
        starts = {};
        bytes = {};
        order = {};
        // Merge in stages when there are more runs than files worth keeping open.
        while (runs.size() > kMaxMergeFanIn) {
            // Each round merges groups of up to 200 runs into one: 450 runs become 3, from groups
            // of 200, 200 and 50. A group owns its descriptors, so its temporary files are closed,
            // and with that removed, before the next group starts. How runs are grouped cannot
            // change the result, because record numbers settle ties.
            std::vector<Fd> next;
            for (size_t first = 0; first < runs.size(); first += kMaxMergeFanIn) {
                std::vector<Fd> group;
                for (size_t j = first; j < std::min(runs.size(), first + kMaxMergeFanIn); ++j)
                    group.push_back(std::move(runs[j]));
                Fd merged;
                if (!MakeRunFile(folder, merged, error)) return fail(error);
                RunWriter out(merged.fd);
                bool ok = MergeRuns(
                    group, layout, memoryBudget,
                    [&](const uint64_t* e, const char* record) {
                        return out.Add(e, words, record, layout.Length(e));
                    },
                    error);
                // MergeRuns sets `error` for a failed read but not when the sink refuses an item,
                // so an empty text here means a failed write.
                if (!ok || !out.Flush())
                    return fail(error.empty() ? SystemError("Cannot write a sort run file") : error);
                next.push_back(std::move(merged));
            }
            runs = std::move(next);
        }
        if (!MergeRuns(runs, layout, memoryBudget, emit, error)) return fail(error);
    }
    // The numbers are committed first, so if that fails the sorted data file is not committed
    // either.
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

// Handles one request per call, such as "3,7/X/D/": variables 3 and 7, with 3 as the leading key,
// and D for descending. The middle part is not used here, and an order other than D or d sorts
// ascending. The request is removed, with its five-character marker, before it is checked, so a
// failed one is not met again by the next call.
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
    // With SortActive set, by the SORT command among others, the study's file is the input and
    // DataPath receives the result. Otherwise the file at DataPath is sorted onto itself.
    std::string input = s.SortActive != 0 ? s.StudyStem + ".dat" : s.DataPath;
    FileResult r =
        SortRecords(input, s.DataPath, keys, descending, DataPass().SortMemoryBudget, ordinalsPath);
    if (!r) {
        SortFailure(r.Message);
        return;
    }
    // ProcedureDataFile is changed only when DataPath does not end in the login name's own .dat
    // file, compared without regard to case. A path shorter than that ending gives an empty tail,
    // which cannot match.
    std::string stem = "/" + SettingsFile().LoginName + ".dat";
    std::string tail =
        s.DataPath.size() >= stem.size() ? s.DataPath.substr(s.DataPath.size() - stem.size()) : "";
    if (UpperCase(tail) != UpperCase(stem)) s.ProcedureDataFile = s.DataPath;
    Errors().ErrorFlag = 0;
}
