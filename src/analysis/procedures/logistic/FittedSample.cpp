#include "analysis/procedures/logistic/FittedSample.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

#include "base/NumberText.h"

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
// Whole numbers below this are doubles exactly.
constexpr double kExactWhole = 9007199254740992.0; // 2^53

constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

std::size_t Padded(std::size_t bytes) {
    return (bytes + 7) / 8 * 8;
}

std::size_t HeadBytes(std::size_t width) {
    return sizeof(BlockHead) + width * sizeof(ColumnHead);
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The whole number of `value` at `places`, when it gives the value back
// exactly as that number over the power of ten.
bool WholeAt(double value, int places, int64_t& whole) {
    const double scale = kPowersOfTen[places];
    const double scaled = value * scale;
    if (!(std::abs(scaled) < kExactWhole)) return false;
    // Rounded half away from zero; a whole number that does not give the
    // value back is refused whatever the rounding.
    whole = static_cast<int64_t>(scaled + std::copysign(0.5, scaled));
    return SameBits(static_cast<double>(whole) / scale, value);
}

// Stores column `c` of `rows` rows (row after row, `width` values each):
// its heading at `head`, its values after `data` (grown). The places start
// from none in every block, so that a value of many places (a mean put in
// for a missing one) costs only its own block.
void EncodeColumn(const double* rows, std::size_t count, std::size_t width, std::size_t c,
                  std::vector<int64_t>& wholes, ColumnHead& head, std::vector<unsigned char>& data) {
    int places = 0;
    wholes.resize(count);
    bool whole = true;
    for (std::size_t r = 0; r < count && whole; ++r) {
        const double value = rows[r * width + c];
        while (!WholeAt(value, places, wholes[r])) {
            // The values before come back exactly at more places too (the
            // same number over a power of ten, rounded once): only their
            // whole numbers grow.
            if (places == kMostPlaces) {
                whole = false;
                break;
            }
            ++places;
            for (std::size_t before = 0; before < r; ++before) {
                wholes[before] *= 10;
                if (!(std::abs(static_cast<double>(wholes[before])) < kExactWhole)) whole = false;
            }
            if (!whole) break;
        }
    }
    int64_t least = 0, most = 0;
    if (whole && count > 0) {
        least = *std::min_element(wholes.begin(), wholes.end());
        most = *std::max_element(wholes.begin(), wholes.end());
    }
    const uint64_t range = static_cast<uint64_t>(most) - static_cast<uint64_t>(least);
    head = ColumnHead{};
    head.Bytes = !whole ? 8 : range <= 0xFF ? 1 : range <= 0xFFFF ? 2 : range <= 0x7FFFFFFF ? 4 : 8;
    const std::size_t at = data.size();
    data.resize(at + Padded(count * head.Bytes), 0);
    unsigned char* out = data.data() + at;
    if (head.Bytes == 8) {
        for (std::size_t r = 0; r < count; ++r)
            std::memcpy(out + r * 8, rows + r * width + c, 8);
        return;
    }
    head.Places = static_cast<uint8_t>(places);
    head.Least = static_cast<double>(least);
    for (std::size_t r = 0; r < count; ++r) {
        const uint64_t distance = static_cast<uint64_t>(wholes[r]) - static_cast<uint64_t>(least);
        if (head.Bytes == 1) {
            out[r] = static_cast<uint8_t>(distance);
        } else if (head.Bytes == 2) {
            const auto value = static_cast<uint16_t>(distance);
            std::memcpy(out + 2 * r, &value, 2);
        } else {
            const auto value = static_cast<int32_t>(distance);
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
[[gnu::target_clones("avx2", "default")]] void DecodeBytes(const unsigned char* in, std::size_t count,
                                                           double least, double scale, double* out) {
    DecodeWholes(in, count, least, scale, out);
}
[[gnu::target_clones("avx2", "default")]] void DecodeHalves(const unsigned char* in, std::size_t count,
                                                            double least, double scale, double* out) {
    DecodeWholes(reinterpret_cast<const Half*>(in), count, least, scale, out);
}
[[gnu::target_clones("avx2", "default")]] void DecodeWords(const unsigned char* in, std::size_t count,
                                                           double least, double scale, double* out) {
    DecodeWholes(reinterpret_cast<const Word*>(in), count, least, scale, out);
}

bool ValidColumn(const ColumnHead& column) {
    return (column.Bytes == 1 || column.Bytes == 2 || column.Bytes == 4 || column.Bytes == 8) &&
           column.Places <= kMostPlaces;
}

// Reads a block back: columns[c] points at column c's values (into the
// block itself for a column of doubles, else into `buffer`).
std::size_t DecodeBlock(const unsigned char* block, std::size_t width, double* buffer, std::size_t bufferRows,
                        std::vector<const double*>& columns) {
    BlockHead head;
    std::memcpy(&head, block, sizeof head);
    const std::size_t count = head.Rows;
    columns.resize(width);
    const unsigned char* data = block + HeadBytes(width);
    for (std::size_t c = 0; c < width; ++c) {
        ColumnHead column;
        std::memcpy(&column, block + sizeof(BlockHead) + c * sizeof(ColumnHead), sizeof column);
        double* out = buffer + c * bufferRows;
        const double scale = kPowersOfTen[column.Places];
        switch (column.Bytes) {
        case 1:
            DecodeBytes(data, count, column.Least, scale, out);
            columns[c] = out;
            break;
        case 2:
            DecodeHalves(data, count, column.Least, scale, out);
            columns[c] = out;
            break;
        case 4:
            DecodeWords(data, count, column.Least, scale, out);
            columns[c] = out;
            break;
        default:
            columns[c] = reinterpret_cast<const double*>(data);
            break;
        }
        data += Padded(count * column.Bytes);
    }
    return count;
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
    std::free(bytes);
}

FittedSample::~FittedSample() {
    Clear();
}

void FittedSample::Start(std::size_t width, int parts, std::size_t memoryLimit, std::string workPath,
                         std::size_t blockRows) {
    Clear();
    width_ = width;
    blockRows_ = std::max<std::size_t>(blockRows, 1);
    left_ = memoryLimit;
    workPath_ = std::move(workPath);
    parts_.resize(static_cast<std::size_t>(std::max(parts, 1)));
}

FileResult FittedSample::Add(int part, const double* row) {
    Part& p = parts_[static_cast<std::size_t>(part)];
    if (p.Pending.empty()) p.Pending.resize(blockRows_ * width_);
    std::memcpy(p.Pending.data() + p.PendingRows * width_, row, width_ * sizeof(double));
    if (++p.PendingRows < blockRows_) return {};
    return Store(part);
}

FileResult FittedSample::Store(int part) {
    Part& p = parts_[static_cast<std::size_t>(part)];
    const std::size_t count = p.PendingRows;
    p.PendingRows = 0;
    if (count == 0) return {};
    // The headings, then the columns.
    encoded_.assign(HeadBytes(width_), 0);
    BlockHead head{static_cast<uint32_t>(count), static_cast<uint32_t>(width_)};
    std::memcpy(encoded_.data(), &head, sizeof head);
    for (std::size_t c = 0; c < width_; ++c) {
        ColumnHead column;
        EncodeColumn(p.Pending.data(), count, width_, c, wholes_, column, encoded_);
        std::memcpy(encoded_.data() + sizeof(BlockHead) + c * sizeof(ColumnHead), &column, sizeof column);
    }
    const std::size_t bytes = encoded_.size();
    if (!p.Writer) {
        // In memory, in chunks of a fixed size (in large pages where the
        // system gives them: a few page faults, not thousands).
        if (p.Memory.empty() || p.Memory.back().Used + bytes > p.Memory.back().Size) {
            const std::size_t size = std::max(bytes, std::min(left_, kChunkBytes));
            if (size <= left_) {
                const std::size_t alignment = size == kChunkBytes ? kChunkBytes : 64;
                void* memory = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
                if (!memory) throw std::bad_alloc();
                // Only a hint: without large pages the chunk is used as it is.
                if (size == kChunkBytes) madvise(memory, kChunkBytes, MADV_HUGEPAGE);
                p.Memory.push_back(Chunk{ChunkPointer(static_cast<unsigned char*>(memory)), 0, size});
                left_ -= size;
            }
        }
        if (!p.Memory.empty() && p.Memory.back().Used + bytes <= p.Memory.back().Size) {
            Chunk& chunk = p.Memory.back();
            std::memcpy(chunk.Bytes.get() + chunk.Used, encoded_.data(), bytes);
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
    return p.Writer->Write(std::string_view(reinterpret_cast<const char*>(encoded_.data()), bytes));
}

FileResult FittedSample::Finish() {
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        if (FileResult r = Store(static_cast<int>(part)); !r) return r;
        Part& p = parts_[part];
        p.Pending = std::vector<double>();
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
    std::vector<double> values(blockRows_ * width_);
    std::vector<const double*> columns;
    for (const auto& [bytes, size] : p.Blocks) {
        const std::size_t count = DecodeBlock(bytes, width_, values.data(), blockRows_, columns);
        if (!block(columns.data(), count)) return true;
    }
    if (!p.Committed) return true;
    std::FILE* file = std::fopen(p.Path.c_str(), "rb");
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
        const std::size_t count = DecodeBlock(bytes, width_, values.data(), blockRows_, columns);
        if (!block(columns.data(), count)) break;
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
