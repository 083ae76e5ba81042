#include "analysis/procedures/FittedSample.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

#include "base/CpuClones.h"
#include "base/NumberText.h"
#include "base/SafeFile.h"

namespace {

// A block: its heading, a heading per column, then the columns, each
// padded to a multiple of 8 bytes.
struct BlockHead {
    uint32_t Rows = 0;
    uint32_t Width = 0;
};
struct ColumnHead {
    uint8_t Bytes = 8; // a value's bytes: 1, 2 or 4 (whole numbers) or 8 (doubles)
    uint8_t Places = 0;
    uint8_t Unused[6] = {};
    double Least = 0; // the least whole number
};
static_assert(sizeof(BlockHead) == 8 && sizeof(ColumnHead) == 16);

constexpr int kMostPlaces = 15;
constexpr double kPowersOfTen[kMostPlaces + 1] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Whole numbers are kept below this (doubles exactly, and rounded exactly).
constexpr double kExactWhole = 2251799813685248.0; // 2^51

constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

constexpr std::size_t kPageBytes = 4096;

// `bytes` (a multiple of the page) of memory of their own at a multiple of
// `alignment` (one of the page or more): mapped, not taken from the heap,
// so that the pages a chunk's page advice covers are its own and it
// goes back to the system whole. Null when there is no memory.
unsigned char* MapChunk(std::size_t bytes, std::size_t alignment) {
    const std::size_t extra = alignment > kPageBytes ? alignment : 0;
    void* mapping = mmap(nullptr, bytes + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
    // The pages before and after the aligned run go back.
    if (aligned > start) munmap(mapping, aligned - start);
    if (const std::size_t after = start + bytes + extra - (aligned + bytes); after > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), after);
    return reinterpret_cast<unsigned char*>(aligned);
}

std::size_t Padded(std::size_t bytes) {
    return (bytes + 7) / 8 * 8;
}

std::size_t HeadBytes(std::size_t width) {
    return sizeof(BlockHead) + width * sizeof(ColumnHead);
}

// Whole numbers as doubles are rounded to the nearest by adding and taking
// away this (exact for magnitudes up to 2^51, which are checked for).
constexpr double kRounder = 6755399441055744.0; // 1.5 * 2^52

// The whole numbers of a column's values at `places` (rounded to the
// nearest as doubles: exact below 2^51, and zero an unsigned one, as a
// whole number reads back), into `wholes`, with the least and the most;
// false as soon as a run of values has one that does not come back bit for
// bit as its whole number over the power of ten, the very division a read
// makes. Runs of values, so that a column that needs more places is refused
// after a few of them; four values at a time, the same operations on each.
ORVALIS_AVX2_CLONES bool WholesAt(const double* values, std::size_t count, int places, double* wholes,
                                  double& least, double& most) {
    using Quad = double __attribute__((vector_size(32)));
    using Bits = uint64_t __attribute__((vector_size(32)));
    using Mask = int64_t __attribute__((vector_size(32)));
    constexpr std::size_t kRun = 64;
    const double scale = kPowersOfTen[places];
    const Quad scales = {scale, scale, scale, scale};
    const Quad rounders = {kRounder, kRounder, kRounder, kRounder};
    const Quad limits = {kExactWhole, kExactWhole, kExactWhole, kExactWhole};
    const uint64_t magnitude = ~(uint64_t{1} << 63);
    const Bits magnitudes = {magnitude, magnitude, magnitude, magnitude};
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    Quad lows = {kInfinity, kInfinity, kInfinity, kInfinity}, highs = -lows;
    double low = kInfinity, high = -kInfinity;
    for (std::size_t from = 0; from < count; from += kRun) {
        const std::size_t to = std::min(count, from + kRun);
        Bits differ = {0, 0, 0, 0};
        std::size_t r = from;
        for (; r + 4 <= to; r += 4) {
            Quad value;
            std::memcpy(&value, values + r, sizeof value);
            const Quad scaled = value * scales;
            const Quad whole = (scaled + rounders) - rounders;
            const Quad back = whole / scales;
            // Vector casts keep the bits.
            const Quad size = (Quad)((Bits)scaled & magnitudes);
            const Mask small = size < limits;
            differ |= ((Bits)back ^ (Bits)value) | (Bits)~small;
            lows = whole < lows ? whole : lows;
            highs = whole > highs ? whole : highs;
            std::memcpy(wholes + r, &whole, sizeof whole);
        }
        uint64_t rest = differ[0] | differ[1] | differ[2] | differ[3];
        for (; r < to; ++r) {
            const double value = values[r];
            const double scaled = value * scale;
            const double whole = (scaled + kRounder) - kRounder;
            const double back = whole / scale;
            uint64_t a = 0, b = 0;
            std::memcpy(&a, &back, sizeof a);
            std::memcpy(&b, &value, sizeof b);
            rest |= (a ^ b) | (std::fabs(scaled) < kExactWhole ? 0 : 1);
            low = std::min(low, whole);
            high = std::max(high, whole);
            wholes[r] = whole;
        }
        if (rest != 0) return false;
    }
    if (count > 0) {
        least = std::min({low, lows[0], lows[1], lows[2], lows[3]});
        most = std::max({high, highs[0], highs[1], highs[2], highs[3]});
    }
    return true;
}

// Stores a column of `count` values (one after the other): its heading at
// `head`, its values after `data` (grown). The places start from none in
// every block, so that a value of many places (a mean put in for a missing
// one) costs only its own block.
void EncodeColumn(const double* values, std::size_t count, std::vector<double>& wholes, ColumnHead& head,
                  std::vector<unsigned char>& data) {
    wholes.resize(count);
    int places = 0;
    bool whole = true;
    double least = 0, most = 0;
    while (!WholesAt(values, count, places, wholes.data(), least, most)) {
        if (places == kMostPlaces) {
            whole = false;
            break;
        }
        ++places;
    }
    if (!whole) least = most = 0;
    // Exact wherever it decides a width: whole numbers below 2^53 at most
    // 2^31 apart.
    const double range = most - least;
    head = ColumnHead{};
    head.Bytes = !whole ? 8 : range <= 0xFF ? 1 : range <= 0xFFFF ? 2 : range <= 0x7FFFFFFF ? 4 : 8;
    const std::size_t at = data.size();
    data.resize(at + Padded(count * head.Bytes), 0);
    unsigned char* out = data.data() + at;
    if (head.Bytes == 8) {
        std::memcpy(out, values, count * 8);
        return;
    }
    head.Places = static_cast<uint8_t>(places);
    head.Least = least;
    const double* w = wholes.data();
    if (head.Bytes == 1) {
        for (std::size_t r = 0; r < count; ++r)
            out[r] = static_cast<uint8_t>(static_cast<int32_t>(w[r] - least));
    } else if (head.Bytes == 2) {
        for (std::size_t r = 0; r < count; ++r) {
            const auto value = static_cast<uint16_t>(static_cast<int32_t>(w[r] - least));
            std::memcpy(out + 2 * r, &value, 2);
        }
    } else {
        for (std::size_t r = 0; r < count; ++r) {
            const auto value = static_cast<int32_t>(w[r] - least);
            std::memcpy(out + 4 * r, &value, 4);
        }
    }
}

// A value read back: the least whole number plus the distance (a sum of
// whole numbers below 2^53, so exact), over the power of ten.
template <typename Distance>
[[gnu::always_inline]] inline void DecodeWholes(const Distance* __restrict in, std::size_t count,
                                                double least, double scale, double* __restrict out) {
    if (scale == 1) {
        for (std::size_t r = 0; r < count; ++r)
            out[r] = least + static_cast<double>(in[r]);
        return;
    }
    for (std::size_t r = 0; r < count; ++r)
        out[r] = (least + static_cast<double>(in[r])) / scale;
}

using Half = uint16_t __attribute__((may_alias));
using Word = int32_t __attribute__((may_alias));

// Wider vectors where the processor has them; the same operations on each
// value, so the same values.
ORVALIS_AVX2_CLONES void DecodeBytes(const unsigned char* in, std::size_t count, double least, double scale,
                                     double* out) {
    DecodeWholes(in, count, least, scale, out);
}
ORVALIS_AVX2_CLONES void DecodeHalves(const unsigned char* in, std::size_t count, double least, double scale,
                                      double* out) {
    DecodeWholes(reinterpret_cast<const Half*>(in), count, least, scale, out);
}
ORVALIS_AVX2_CLONES void DecodeWords(const unsigned char* in, std::size_t count, double least, double scale,
                                     double* out) {
    DecodeWholes(reinterpret_cast<const Word*>(in), count, least, scale, out);
}

bool ValidColumn(const ColumnHead& column) {
    return (column.Bytes == 1 || column.Bytes == 2 || column.Bytes == 4 || column.Bytes == 8) &&
           column.Places <= kMostPlaces;
}

// Reads a block back: columns[c] points at column c's values (into the
// block itself for a column of doubles, else into `buffer`).
// The rows of a block.
std::size_t BlockRows(const unsigned char* block) {
    BlockHead head;
    std::memcpy(&head, block, sizeof head);
    return head.Rows;
}

// Reads `count` rows of a block back from row `first` on: columns[c] points
// at column c's values (into the block itself for a column of doubles, else
// into `buffer`, bufferRows values a column).
void DecodeBlock(const unsigned char* block, std::size_t width, std::size_t first, std::size_t count,
                 double* buffer, std::size_t bufferRows, std::vector<const double*>& columns) {
    const std::size_t rows = BlockRows(block);
    columns.resize(width);
    const unsigned char* data = block + HeadBytes(width);
    for (std::size_t c = 0; c < width; ++c) {
        ColumnHead column;
        std::memcpy(&column, block + sizeof(BlockHead) + c * sizeof(ColumnHead), sizeof column);
        double* out = buffer + c * bufferRows;
        const double scale = kPowersOfTen[column.Places];
        const unsigned char* from = data + first * column.Bytes;
        switch (column.Bytes) {
        case 1:
            DecodeBytes(from, count, column.Least, scale, out);
            columns[c] = out;
            break;
        case 2:
            DecodeHalves(from, count, column.Least, scale, out);
            columns[c] = out;
            break;
        case 4:
            DecodeWords(from, count, column.Least, scale, out);
            columns[c] = out;
            break;
        default:
            columns[c] = reinterpret_cast<const double*>(from);
            break;
        }
        data += Padded(rows * column.Bytes);
    }
}

// A block is read back a slice of rows at a time, so that the values of a
// slice are still at hand in the processor's nearest cache when the reader
// goes over them.
constexpr std::size_t kSliceRows = 256;

// Calls `block` for the slices of a block in order; false when a call asked
// to stop.
bool ReadSlices(const unsigned char* bytes, std::size_t width, double* buffer,
                std::vector<const double*>& columns, const FittedSample::BlockReader& block) {
    const std::size_t rows = BlockRows(bytes);
    for (std::size_t first = 0; first < rows; first += kSliceRows) {
        const std::size_t count = std::min(kSliceRows, rows - first);
        DecodeBlock(bytes, width, first, count, buffer, kSliceRows, columns);
        if (!block(columns.data(), count)) return false;
    }
    return true;
}

// The bytes of the columns that follow a block's headings; 0 for headings
// that no block has.
std::size_t DataBytes(const unsigned char* block, std::size_t width) {
    BlockHead head;
    std::memcpy(&head, block, sizeof head);
    std::size_t bytes = 0;
    for (std::size_t c = 0; c < width; ++c) {
        ColumnHead column;
        std::memcpy(&column, block + sizeof(BlockHead) + c * sizeof(ColumnHead), sizeof column);
        if (!ValidColumn(column)) return 0;
        bytes += Padded(std::size_t{head.Rows} * column.Bytes);
    }
    return bytes;
}

} // namespace

void FittedSample::FreeChunk::operator()(unsigned char* bytes) const {
    munmap(bytes, Mapped);
}

FittedSample::~FittedSample() {
    Clear();
}

void FittedSample::Start(std::size_t width, int parts, std::size_t memoryLimit, std::string workPath,
                         std::size_t blockRows, Filling filling) {
    Clear();
    width_ = width;
    blockRows_ = std::max<std::size_t>(blockRows, 1);
    left_ = memoryLimit;
    atOnce_ = filling == Filling::AtOnce;
    workPath_ = std::move(workPath);
    parts_.resize(static_cast<std::size_t>(std::max(parts, 1)));
    if (atOnce_)
        for (Part& p : parts_)
            p.Left = memoryLimit / parts_.size();
}

FileResult FittedSample::Add(int part, const double* row) {
    double* at = NextRow(part);
    for (std::size_t c = 0; c < width_; ++c)
        at[c * blockRows_] = row[c];
    return Commit(part);
}

double* FittedSample::NextRow(int part) {
    Part& p = parts_[static_cast<std::size_t>(part)];
    if (p.Pending.empty()) p.Pending.resize(blockRows_ * width_);
    return p.Pending.data() + p.PendingRows;
}

FileResult FittedSample::Commit(int part) {
    Part& p = parts_[static_cast<std::size_t>(part)];
    if (++p.PendingRows < blockRows_) return {};
    return Store(part);
}

FileResult FittedSample::Store(int part) {
    Part& p = parts_[static_cast<std::size_t>(part)];
    const std::size_t count = p.PendingRows;
    p.PendingRows = 0;
    if (count == 0) return {};
    std::vector<unsigned char>& encoded = atOnce_ ? p.Own.Encoded : scratch_.Encoded;
    std::vector<double>& wholes = atOnce_ ? p.Own.Wholes : scratch_.Wholes;
    std::size_t& left = atOnce_ ? p.Left : left_;
    // The headings, then the columns.
    encoded.assign(HeadBytes(width_), 0);
    BlockHead head{static_cast<uint32_t>(count), static_cast<uint32_t>(width_)};
    std::memcpy(encoded.data(), &head, sizeof head);
    for (std::size_t c = 0; c < width_; ++c) {
        ColumnHead column;
        EncodeColumn(p.Pending.data() + c * blockRows_, count, wholes, column, encoded);
        std::memcpy(encoded.data() + sizeof(BlockHead) + c * sizeof(ColumnHead), &column, sizeof column);
    }
    const std::size_t bytes = encoded.size();
    if (!p.Writer) {
        // In memory, in chunks of a fixed size, in pages of the usual size:
        // where the system hands its free memory back to a host (a virtual
        // machine's), a large page taken anew costs far more than the page
        // faults it saves.
        if (p.Memory.empty() || p.Memory.back().Used + bytes > p.Memory.back().Size) {
            const std::size_t size = std::max(bytes, std::min(left, kChunkBytes));
            if (size <= left) {
                const std::size_t mapped = (size + kPageBytes - 1) / kPageBytes * kPageBytes;
                unsigned char* memory = MapChunk(mapped, size == kChunkBytes ? kChunkBytes : kPageBytes);
                if (!memory) throw std::bad_alloc();
                // Only a hint: where it is not taken the chunk is used as it is.
                if (size == kChunkBytes) madvise(memory, kChunkBytes, MADV_NOHUGEPAGE);
                p.Memory.push_back(Chunk{ChunkPointer(memory, FreeChunk{mapped}), 0, size});
                left -= size;
            }
        }
        if (!p.Memory.empty() && p.Memory.back().Used + bytes <= p.Memory.back().Size) {
            Chunk& chunk = p.Memory.back();
            std::memcpy(chunk.Bytes.get() + chunk.Used, encoded.data(), bytes);
            p.Blocks.emplace_back(chunk.Bytes.get() + chunk.Used, bytes);
            chunk.Used += bytes;
            return {};
        }
        // The rest of the part goes to its work file.
        p.Path = workPath_ + IntegerText(part + 1);
        p.Writer = std::make_unique<SafeFileWriter>();
        if (FileResult r = p.Writer->Open(p.Path, Durability::RenameOnly); !r) return r;
    }
    ++p.FileBlocks;
    return p.Writer->Write(std::string_view(reinterpret_cast<const char*>(encoded.data()), bytes));
}

FileResult FittedSample::Finish() {
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        if (FileResult r = Store(static_cast<int>(part)); !r) return r;
        Part& p = parts_[part];
        p.Pending = std::vector<double>();
        p.Own = Scratch{};
        if (p.Writer) {
            FileResult r = p.Writer->Commit();
            p.Writer.reset();
            if (!r) return r;
            p.Committed = true;
        }
    }
    return {};
}

bool FittedSample::Read(int part, const BlockReader& block, std::string& error) const {
    const Part& p = parts_[static_cast<std::size_t>(part)];
    std::vector<double> values(kSliceRows * width_);
    std::vector<const double*> columns;
    for (const auto& [bytes, size] : p.Blocks)
        if (!ReadSlices(bytes, width_, values.data(), columns, block)) return true;
    if (!p.Committed) return true;
    int fd = -1;
    std::FILE* file = OpenRegularFile(p.Path, O_RDONLY, fd) ? fdopen(fd, "rb") : nullptr;
    if (!file && fd >= 0) ::close(fd);
    const auto failed = [&] {
        if (file) std::fclose(file);
        error = "The work file " + p.Path + " could not be read.";
        return false;
    };
    if (!file) return failed();
    // One buffer for every block: the headings, then the columns at most as
    // doubles.
    const std::size_t headBytes = HeadBytes(width_);
    std::vector<double> buffer((headBytes + blockRows_ * width_ * sizeof(double)) / sizeof(double) + 1);
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
    for (std::size_t b = 0; b < p.FileBlocks; ++b) {
        if (std::fread(bytes, 1, headBytes, file) != headBytes) return failed();
        BlockHead head;
        std::memcpy(&head, bytes, sizeof head);
        if (head.Width != width_ || head.Rows == 0 || head.Rows > blockRows_) return failed();
        const std::size_t dataBytes = DataBytes(bytes, width_);
        if (dataBytes == 0 || headBytes + dataBytes > buffer.size() * sizeof(double) ||
            std::fread(bytes + headBytes, 1, dataBytes, file) != dataBytes)
            return failed();
        if (!ReadSlices(bytes, width_, values.data(), columns, block)) break;
    }
    std::fclose(file);
    return true;
}

std::size_t FittedSample::MemoryBytes() const {
    std::size_t bytes = 0;
    for (const Part& p : parts_)
        for (const auto& block : p.Blocks)
            bytes += block.second;
    return bytes;
}

std::size_t FittedSample::FileBlocks() const {
    std::size_t blocks = 0;
    for (const Part& p : parts_)
        blocks += p.FileBlocks;
    return blocks;
}

void FittedSample::Clear() {
    for (Part& p : parts_) {
        p.Writer.reset();
        if (p.Committed) {
            std::error_code ignored;
            std::filesystem::remove(p.Path, ignored);
        }
    }
    parts_.clear();
}
