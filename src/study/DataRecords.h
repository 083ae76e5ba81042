#pragma once
// Single records of a data file, moved in and out by record number through
// 4096-byte blocks, so that a record can be read or rewritten in place.
//
// A data file is a sequence of records of L bytes each (the record text, CR,
// LF), record k beginning at byte (k - 1) x L, followed by one Ctrl-Z end
// mark. Records may run across block boundaries. Every block write puts a
// whole block back, so a file written here is a whole number of blocks long
// and only the end mark tells where the data ends.
//
// The caller opens the data file (read and write, shared with other programs)
// and closes it; fileNumber is its descriptor. Other copies of the program may
// write to the same file: block reads and writes wait for their locks a short
// time (LockWaitMilliseconds) and then give up.
//
// Every function returns false on failure, with Errors().ErrorFlag set to -1
// and Errors().ErrorMessage saying what went wrong; a failed read also comes
// back with the end flag set, so that a loop reading to the end stops.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kDataBlockSize = 4096;
inline constexpr char kDataEndMark = 26; // Ctrl-Z

// The write lock every copy takes before it counts and writes covers bytes 0
// up to kDataWriteLockLength (far beyond any data). The byte at
// kDataOpenMarkOffset lies outside it: a copy that keeps the file open holds a
// shared lock there, so that compaction can tell whether others have it open.
inline constexpr int64_t kDataWriteLockLength = int64_t{1} << 62;
inline constexpr int64_t kDataOpenMarkOffset = kDataWriteLockLength;

// The error message of an operation that gave up waiting for another copy's lock.
inline constexpr std::string_view kDataFileLockedMessage =
    "The data file is locked by another user or program. Please try again in a moment.";

// The pause between two tries at a lock that another program holds.
inline constexpr int kDataLockPauseMilliseconds = 10;

struct DataBlockState {
    // The one buffer through which every block of every data file passes; its
    // content means something only between the read of a block and its use.
    std::array<char, kDataBlockSize> DataBlockBuffer{};
    // How long a block operation waits for a lock that another program holds.
    int LockWaitMilliseconds = 2000;
    // Pauses made waiting for other programs' locks, so far: the work a wait
    // costs, counted (another thread may read it while a wait goes on).
    std::atomic<int64_t> LockPauses{0};
};

// The program-wide instance.
DataBlockState& DataBlocks();
// Back to the defaults (tests).
void ResetDataBlocks();

// The text of record k without its CR LF, and endFlag 0; endFlag 1 when record
// k does not exist (it begins at the end mark, or at or beyond the end of the
// file).
bool ReadDataRecord(int fileNumber, int32_t recordLength, int32_t recordNumber, std::string& text,
                    int16_t& endFlag);

// Writes text as record k, followed by CR LF and, when endFlag is nonzero (k is
// the new last record), by the end mark. The text must be exactly L - 2 bytes;
// a text of another length is refused, as it would overwrite the next record or
// leave part of the old one.
bool WriteDataRecord(int fileNumber, int32_t recordLength, int32_t recordNumber, std::string_view text,
                     int16_t endFlag);

// The number of whole records before the end mark (or, without one, before the
// last line feed), found from the file's length and its last block.
bool CountDataRecords(int fileNumber, int32_t recordLength, int32_t& count);

// Writes a record under the data file's write lock, the one lock every copy of
// the program takes before it counts and writes. With endFlag nonzero the
// record is appended: its number is found under the lock (the record count
// plus 1) and handed back in recordNumber, and the record carries the end
// mark. Otherwise record recordNumber is rewritten in place.
bool PutDataRecord(int fileNumber, int32_t recordLength, int32_t& recordNumber, std::string_view text,
                   int16_t endFlag);
