#pragma once
// A sample of cases as numbers: rows of a fixed width (doubles), read from
// the data file's text once and gone over again without it (LOGIT and
// PROBIT on every iteration of the fit, DISCRIMINANT to classify its cases).
// The rows are kept in parts (those of a split pass of the data file), each
// read back in the order its rows came.
//
// The rows are stored in blocks, column by column. A column of a block whose
// values are all decimals of a few places (as values read from a data file
// are) is kept as whole numbers: the number of places, the least value and
// each value's distance from it in 1, 2 or 4 bytes. A value read back is the
// whole number over the power of ten, which gives the very double stored (a
// block is checked value by value when it is stored; a column with any value
// that does not come back exactly is kept as doubles). A study's sample then
// takes a quarter or less of its doubles' room.
//
// The blocks are held in memory up to a limit of bytes; the blocks of a part
// after that go, one after the other, to a binary work file of the part,
// read back sequentially into one buffer. Parts filled in turn (from one
// thread) share the limit, the first ones taking it first; parts filled at
// once, each from a thread of its own, get an equal share each.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/SafeFile.h"

class FittedSample {
public:
    static constexpr std::size_t kDefaultBlockRows = 4096;

    enum class Filling {
        InTurn, // one part after the other, from one thread
        AtOnce, // Add on different parts from threads of their own
    };

    FittedSample() = default;
    FittedSample(const FittedSample&) = delete;
    FittedSample& operator=(const FittedSample&) = delete;
    ~FittedSample();

    // Starts an empty sample of rows of `width` values in `parts` parts. The
    // work file of part i (from 0) is `workPath` followed by i + 1.
    void Start(std::size_t width, int parts, std::size_t memoryLimit, std::string workPath,
               std::size_t blockRows = kDefaultBlockRows, Filling filling = Filling::InTurn);
    int Parts() const { return static_cast<int>(parts_.size()); }
    std::size_t Width() const { return width_; }

    // Adds a row (`width` values) at the end of a part.
    FileResult Add(int part, const double* row);
    // The same in place: the row to add next at the end of a part, its
    // value c at row[c * RowStride()], added by Commit once filled.
    double* NextRow(int part);
    std::size_t RowStride() const { return blockRows_; }
    FileResult Commit(int part);
    // Stores the last blocks and writes the work files out (from one thread,
    // once every part is filled); read the parts with Read from then on.
    FileResult Finish();

    // Calls `block(columns, count)` for the part's rows in order, a slice of
    // at most a block's rows at a time: columns[c] holds the count values of
    // column c of the slice's rows. A call that returns false ends the reading
    // (true is returned). False with `error` when a work file cannot be read
    // back.
    using BlockReader = std::function<bool(const double* const* columns, std::size_t count)>;
    bool Read(int part, const BlockReader& block, std::string& error) const;

    // The bytes of blocks held in memory, and the blocks in work files.
    std::size_t MemoryBytes() const;
    std::size_t FileBlocks() const;

private:
    struct FreeChunk {
        std::size_t Mapped = 0; // the bytes mapped
        void operator()(unsigned char* bytes) const;
    };
    using ChunkPointer = std::unique_ptr<unsigned char[], FreeChunk>;
    struct Chunk {
        ChunkPointer Bytes;
        std::size_t Used = 0, Size = 0;
    };
    // What storing a block works in.
    struct Scratch {
        std::vector<unsigned char> Encoded;
        std::vector<double> Wholes;
    };
    struct Part {
        std::vector<double> Pending; // the block being filled, column after column (blockRows_ each)
        std::size_t PendingRows = 0;
        std::vector<Chunk> Memory;
        std::vector<std::pair<const unsigned char*, std::size_t>> Blocks; // in memory, in order
        std::unique_ptr<SafeFileWriter> Writer;
        std::string Path;
        std::size_t FileBlocks = 0;
        bool Committed = false;
        // Filled at once: the part's own share of the memory and scratch.
        std::size_t Left = 0;
        Scratch Own;
    };
    FileResult Store(int part);
    void Clear();

    std::size_t width_ = 0;
    std::size_t blockRows_ = kDefaultBlockRows;
    std::size_t left_ = 0; // bytes of memory still allowed (filled in turn)
    bool atOnce_ = false;
    std::string workPath_;
    std::vector<Part> parts_;
    Scratch scratch_; // filled in turn
};
