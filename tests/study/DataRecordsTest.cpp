/*
 * Checks reading, writing, appending and counting of fixed-length records by their number, through
 * a file descriptor and in whole blocks, with an end mark after the last record. Files are built
 * or read back by plain line-based helpers, so the block code is measured against something
 * independent of it. The record length passed to each call includes CR LF, which leaves length - 2
 * bytes for the text. The calls share one process-wide state, DataBlocks(), with the block buffer,
 * the lock wait limit and a count of pauses, and they report failures through Errors(); the
 * fixture resets the former around each test.
 */
#include "study/DataRecords.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Platform.h"
#include "base/SafeFile.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace {

constexpr char kZ = 26;

// An open file descriptor, closed when the object goes.
class Fd {
public:
    // No file mode is passed on, so the flags must not include O_CREAT; the tests create the file
    // first.
    Fd(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {}
    ~Fd() {
        // A failed open leaves a negative number, which must not be closed.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same number twice, and by the second time it could belong to another
    // file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string ReadBytes(const std::string& path) {
    std::string contents;
    EXPECT_TRUE(ReadWholeFile(path, contents)) << path;
    return contents;
}

// The records as the procedures read a data file: line by line, the CR
// before each LF dropped, up to the end mark.
std::vector<std::string> ReadByLines(const std::string& path) {
    std::vector<std::string> records;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Looks for the mark only at the start of a line. That is enough here, because complete
        // records end in LF and the mark follows directly; a mark inside a text would go
        // unnoticed.
        if (!line.empty() && line.front() == kZ) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        records.push_back(line);
    }
    return records;
}

// Record texts of `width` bytes: printable and high Windows-1252 bytes.
std::vector<std::string> RandomRecords(int count, int width, uint32_t seed) {
    std::mt19937 random(seed);
    // Starting at 32 keeps CR, LF, zero and the end mark out of the texts, so line-based reading
    // cannot split a record. The standard does not fix how this distribution maps random numbers,
    // so tests compare with the returned list and not with literal texts.
    std::uniform_int_distribution<int> byte(32, 255);
    std::vector<std::string> records;
    for (int k = 0; k < count; ++k) {
        std::string text;
        for (int i = 0; i < width; ++i) {
            int c = byte(random);
            if (c == 127) c = '#';
            text += static_cast<char>(c);
        }
        records.push_back(text);
    }
    return records;
}

// Builds a file without the block writer. It ends right after the last record or the mark, not at
// a block boundary.
std::string JoinRecords(const std::vector<std::string>& records, bool endMark) {
    std::string bytes;
    for (const std::string& r : records)
        bytes += r + "\r\n";
    if (endMark) bytes += kZ;
    return bytes;
}

// The tests shorten the lock wait, overwrite the buffer and watch the pause count, so each has to
// start from a fresh state and leave none behind.
class DataRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDataBlocks(); }
    void TearDown() override { ResetDataBlocks(); }

    ScopedPlatform platform;
    TempDir dir;
};

// Record lengths around the block size, one record over three blocks, and
// random lengths up to 5000.
std::vector<int> RecordLengths() {
    // With blocks of 4096 bytes, length 4096 fills one exactly, 4097 puts just the LF into the
    // next, and 4098 both CR and LF. A first record of 9000 bytes covers offsets 0 to 8999 and so
    // touches the blocks at 0, 4096 and 8192. Length 3 leaves a text of one byte.
    std::vector<int> lengths = {3, 22, 50, 100, 2049, 4095, 4096, 4097, 4098, 5000, 9000};
    std::mt19937 random(20240115);
    for (int i = 0; i < 12; ++i)
        lengths.push_back(std::uniform_int_distribution<int>(3, 5000)(random));
    return lengths;
}

TEST_F(DataRecordsTest, ReadingByNumberAgreesWithReadingByLines) {
    for (int length : RecordLengths()) {
        // Enough records for the file to cross at least three blocks.
        const int count = 3 * kDataBlockSize / length + 2;
        for (bool endMark : {true, false}) {
            const std::string path = dir.Write(
                "Study.dat",
                JoinRecords(RandomRecords(count, length - 2, static_cast<uint32_t>(length)), endMark));
            const std::vector<std::string> lines = ReadByLines(path);
            // Guards the indexing of lines below, as well as the helper's own result.
            ASSERT_EQ(static_cast<int>(lines.size()), count);
            Fd fd(path, O_RDONLY);
            for (int k = 1; k <= count; ++k) {
                std::string text;
                // 9 is neither of the two flag values, so the check proves that the call set it.
                int16_t endFlag = 9;
                ASSERT_TRUE(ReadDataRecord(fd.get(), length, k, text, endFlag));
                ASSERT_EQ(endFlag, 0) << "L=" << length << " k=" << k;
                ASSERT_EQ(text, lines[k - 1]) << "L=" << length << " k=" << k;
            }
            // Reading past the last record succeeds and raises the flag; the end is not an error,
            // with or without a mark.
            for (int k : {count + 1, count + 2}) {
                std::string text;
                int16_t endFlag = 0;
                ASSERT_TRUE(ReadDataRecord(fd.get(), length, k, text, endFlag));
                EXPECT_EQ(endFlag, 1) << "L=" << length << " k=" << k << " mark " << endMark;
            }
            int32_t records = -1;
            ASSERT_TRUE(CountDataRecords(fd.get(), length, records));
            EXPECT_EQ(records, count) << "L=" << length << " mark " << endMark;
        }
    }
}

TEST_F(DataRecordsTest, WritingByNumberAgreesWithReadingByLines) {
    for (int length : RecordLengths()) {
        const int count = 3 * kDataBlockSize / length + 2;
        std::vector<std::string> records =
            RandomRecords(count, length - 2, static_cast<uint32_t>(length) + 1);
        const std::string path = dir.Write("Study.dat", "");
        Fd fd(path, O_RDWR);
        for (int k = 1; k <= count; ++k) {
            // Each append asks for the mark. Record k + 1 begins at k * length, exactly where the
            // mark after record k stands, so every append overwrites the old mark and sets a new
            // one.
            ASSERT_TRUE(WriteDataRecord(fd.get(), length, k, records[k - 1], 1)) << Errors().ErrorMessage;
        }
        // Rewrites in the middle leave the end mark where it is.
        const std::vector<std::string> fresh =
            RandomRecords(count, length - 2, static_cast<uint32_t>(length) + 2);
        // Flag 0 writes a record without a mark after it. Asking for one here would end the data
        // right after the rewritten record.
        for (int k = 1; k <= count; k += 3) {
            records[k - 1] = fresh[k - 1];
            ASSERT_TRUE(WriteDataRecord(fd.get(), length, k, records[k - 1], 0));
        }

        EXPECT_EQ(ReadByLines(path), records) << "L=" << length;
        const std::string bytes = ReadBytes(path);
        // Offset of the mark, directly after the last record.
        const size_t end = static_cast<size_t>(count) * static_cast<size_t>(length);
        EXPECT_EQ(bytes.size() % kDataBlockSize, 0u) << "L=" << length;
        // Makes sure that the byte at the mark's offset exists before it is read.
        ASSERT_GT(bytes.size(), end);
        EXPECT_EQ(bytes[end], kZ);
        EXPECT_EQ(bytes.substr(end - 2, 2), "\r\n");
        // The rest of the last block must be zeros, so nothing left over from the buffer reaches
        // the file.
        EXPECT_EQ(bytes.find_first_not_of('\0', end + 1), std::string::npos) << "L=" << length;
        int32_t counted = -1;
        ASSERT_TRUE(CountDataRecords(fd.get(), length, counted));
        EXPECT_EQ(counted, count);
        for (int k : {1, count / 2 + 1, count}) {
            std::string text;
            int16_t endFlag = 9;
            ASSERT_TRUE(ReadDataRecord(fd.get(), length, k, text, endFlag));
            EXPECT_EQ(text, records[k - 1]);
        }
    }
}

TEST_F(DataRecordsTest, ARecordAcrossABlockBoundary) {
    // With L = 50, record 82 begins at offset 4050: 46 bytes in block 1, the
    // rest (and its CR LF) in block 2.
    const int length = 50;
    // The file has 100 * 50 + 1 = 5001 bytes, so its second block is only partly filled.
    std::vector<std::string> records = RandomRecords(100, length - 2, 82);
    const std::string path = dir.Write("Study.dat", JoinRecords(records, true));
    Fd fd(path, O_RDWR);
    std::string text;
    int16_t endFlag = 9;
    ASSERT_TRUE(ReadDataRecord(fd.get(), length, 82, text, endFlag));
    EXPECT_EQ(endFlag, 0);
    EXPECT_EQ(text, records[81]);

    const std::string before = ReadBytes(path);
    const std::string replacement(48, 'R');
    ASSERT_TRUE(WriteDataRecord(fd.get(), length, 82, replacement, 0));
    std::string expected = before;
    // 48 bytes of text and CR LF replace exactly the 50 bytes of record 82, which begins at (82 -
    // 1) * 50.
    expected.replace(4050, 50, replacement + "\r\n");
    // Both blocks went back whole; only the record's bytes changed.
    const std::string after = ReadBytes(path);
    // The write rounds the file up from 5001 to 8192 bytes, so the old length is compared first
    // and the added tail must be zeros.
    EXPECT_EQ(after.substr(0, expected.size()), expected);
    EXPECT_EQ(after.find_first_not_of('\0', expected.size()), std::string::npos);
    EXPECT_EQ(after.size(), 2u * kDataBlockSize);
}

TEST_F(DataRecordsTest, NewBlocksAreZeroFilledNotStale) {
    const std::string path = dir.Write("Study.dat", "");
    Fd fd(path, O_RDWR);
    // Whatever an earlier block left in the buffer must not reach the file.
    DataBlocks().DataBlockBuffer.fill('X');
    ASSERT_TRUE(WriteDataRecord(fd.get(), 10, 1, "ABCDEFGH", 1));
    // Ten bytes of record, the mark at offset 10, then zeros up to the block size.
    std::string expected = "ABCDEFGH\r\n";
    expected += kZ;
    expected.resize(kDataBlockSize, '\0');
    EXPECT_EQ(ReadBytes(path), expected);

    // An append that starts a second block.
    std::vector<std::string> records = RandomRecords(410, 8, 3);
    // 410 records of 10 bytes end at 4100, and the last one, from 4090 to 4099, lies across the
    // boundary; the mark is then the fifth byte of block 2. The buffer is spoiled before each
    // append, so the zeros checked behind the mark cannot be left from an earlier call.
    for (int k = 1; k <= 410; ++k) {
        DataBlocks().DataBlockBuffer.fill('X');
        ASSERT_TRUE(WriteDataRecord(fd.get(), 10, k, records[k - 1], 1));
    }
    const std::string bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 2u * kDataBlockSize);
    EXPECT_EQ(bytes[4100], kZ);
    EXPECT_EQ(bytes.find_first_not_of('\0', 4101), std::string::npos);
}

TEST_F(DataRecordsTest, EndFlags) {
    struct Case {
        std::string file;
        int length;
        int record;
        int16_t endFlag;
        std::string text; // when endFlag is 0
    };
    // 220 bytes without a mark; record 10 begins at 9 * 22 = 198.
    const std::string ten = JoinRecords(RandomRecords(10, 20, 10), false);
    const std::vector<Case> cases = {
        {ten + kZ, 22, 10, 0, ten.substr(9 * 22, 20)},
        {ten + kZ, 22, 11, 1, ""},                            // begins at the end mark
        {ten + kZ, 22, 12, 1, ""},                            // after it
        {ten, 22, 11, 1, ""},                                 // no end mark, past the last LF
        {"", 22, 1, 1, ""},                                   // empty file
        {"abc", 22, 1, 1, ""},                                // a cut-off record without CR
        {ten + kZ + std::string(500, 'x'), 22, 11, 1, ""},    // bytes after the mark are no data
        {std::string("AB\r\n") + kZ + "CD\r\n", 4, 2, 1, ""}, // the mark before the CR
        {"AB\r\nCD\r\n", 4, 2, 0, "CD"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("Study.dat", c.file);
        Fd fd(path, O_RDONLY);
        // Text and flag start with values that no case expects, so a call that leaves them alone
        // is noticed.
        std::string text = "stale";
        int16_t endFlag = 9;
        // Each case must succeed, even on an empty file or a cut-off record: those count as the
        // end of the data and not as errors.
        ASSERT_TRUE(ReadDataRecord(fd.get(), c.length, c.record, text, endFlag));
        EXPECT_EQ(endFlag, c.endFlag) << c.record << " of " << c.file.size() << " bytes";
        if (c.endFlag == 0) {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST_F(DataRecordsTest, CountingRecords) {
    struct Case {
        std::string name;
        std::string file;
        int length;
        int32_t count;
    };
    const std::string ten = JoinRecords(RandomRecords(10, 20, 11), false);
    // 64 * (62 + 2) = 4096, so a mark after this data is the first byte of a second block.
    std::string blockFull = JoinRecords(RandomRecords(64, 62, 12), false); // exactly one block
    // Shows that the count comes from the mark and not from the file size: 4096 / 22 would give
    // 186 records instead of 10.
    std::string zeroTail = ten + kZ;
    zeroTail.resize(kDataBlockSize, '\0');
    const std::vector<Case> cases = {
        {"empty", "", 22, 0},
        {"end mark", ten + kZ, 22, 10},
        {"partial record before the mark", ten + "abc" + kZ, 22, 10},
        {"no end mark", ten, 22, 10},
        {"no end mark, partial last line", ten + "abc", 22, 10},
        {"zeros after the mark", zeroTail, 22, 10},
        {"block-sized data, mark in a new block", blockFull + kZ, 64, 64},
        {"block-sized data without mark", blockFull, 64, 64},
        {"mark only", std::string(1, kZ), 22, 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("Study.dat", c.file);
        Fd fd(path, O_RDONLY);
        int32_t count = -1;
        ASSERT_TRUE(CountDataRecords(fd.get(), c.length, count)) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
    }
}

// Number 0 asks for an append and comes back as the number the record was given; any other number
// used here rewrites that record. With length 13 each text must have 11 bytes, and after two
// records the mark stands at 26.
TEST_F(DataRecordsTest, PutDataRecordAppendsAndRewrites) {
    const std::string path = dir.Write("Study.dat", "");
    Fd fd(path, O_RDWR);
    int32_t number = 0;
    ASSERT_TRUE(PutDataRecord(fd.get(), 13, number, "first     1", 1)) << Errors().ErrorMessage;
    EXPECT_EQ(number, 1);
    number = 0;
    ASSERT_TRUE(PutDataRecord(fd.get(), 13, number, "second    2", 1));
    EXPECT_EQ(number, 2);
    number = 1;
    // Flag 0, because a mark after record 1 would cut off record 2.
    ASSERT_TRUE(PutDataRecord(fd.get(), 13, number, "FIRST     1", 0));
    EXPECT_EQ(number, 1);
    EXPECT_EQ(ReadByLines(path), (std::vector<std::string>{"FIRST     1", "second    2"}));
    std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes[26], kZ);
    int32_t count = -1;
    ASSERT_TRUE(CountDataRecords(fd.get(), 13, count));
    EXPECT_EQ(count, 2);
    // A text of another length would run into the next record.
    number = 1;
    // Five bytes instead of eleven are refused, and the file must stay the same byte for byte.
    EXPECT_FALSE(PutDataRecord(fd.get(), 13, number, "FIRST", 0));
    EXPECT_EQ(ReadBytes(path), bytes);
}

// Two processes append through the same path without knowing of each other. Finding the end and
// writing the record must happen as one step; otherwise both could pick the same number and one
// record would be lost.
TEST_F(DataRecordsTest, TwoProgramsAppendingAtOnceGetTheirOwnRecords) {
    const int length = 37; // records cross block boundaries
    const int perWriter = 150;
    const std::string path = dir.Write("Study.dat", "");
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        // Processes are used because threads would share the one block buffer.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A second copy of the program: its own descriptor and buffer.
            const int fd = ::open(path.c_str(), O_RDWR);
            // A failed check in the child would not reach the parent's test result, so the child
            // counts failures and reports them through its exit status.
            int failures = fd < 0 ? 1 : 0;
            for (int i = 0; i < perWriter && failures == 0; ++i) {
                std::string text = "writer " + std::to_string(writer) + " record " + std::to_string(i);
                text.resize(length - 2, ' ');
                // Set back to 0 for each record, because the call stores the new number in it and
                // would otherwise rewrite that record next time.
                int32_t number = 0;
                if (!PutDataRecord(fd, length, number, text, 1)) ++failures;
            }
            // _exit skips destructors and exit handlers, so the child does not clean up objects
            // that the parent still uses, such as the fixture's temporary folder.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    const std::vector<std::string> lines = ReadByLines(path);
    // 300 lines, all different, mean that no append overwrote another and none was written twice.
    ASSERT_EQ(lines.size(), 2u * perWriter);
    std::set<std::string> unique(lines.begin(), lines.end());
    EXPECT_EQ(unique.size(), lines.size());
    for (int writer = 0; writer < 2; ++writer) {
        // Each writer's records in its own order.
        int next = 0;
        for (const std::string& line : lines) {
            const std::string prefix = "writer " + std::to_string(writer) + " record ";
            if (line.rfind(prefix, 0) != 0) continue;
            std::string expected = prefix + std::to_string(next++);
            expected.resize(length - 2, ' ');
            EXPECT_EQ(line, expected);
        }
        EXPECT_EQ(next, perWriter);
    }
    Fd fd(path, O_RDONLY);
    int32_t count = -1;
    ASSERT_TRUE(CountDataRecords(fd.get(), length, count));
    EXPECT_EQ(count, 2 * perWriter);
}

// Another program's lock on a byte range of the file (0, 0: all of it).
bool TakeLock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(DataRecordsTest, ALockHeldTooLongIsReportedAfterABoundedWait) {
    const std::vector<std::string> records = RandomRecords(5, 20, 5);
    const std::string path = dir.Write("Study.dat", JoinRecords(records, true));
    const std::string before = ReadBytes(path);
    Fd mine(path, O_RDWR);
    // Opened separately and not duplicated, since a duplicate would share the lock.
    Fd other(path, O_RDWR);
    ASSERT_TRUE(TakeLock(other.get(), F_WRLCK));
    DataBlocks().LockWaitMilliseconds = 150;

    struct Attempt {
        const char* name;
        std::function<bool()> run;
    };
    std::string text;
    int16_t endFlag = 0;
    int32_t number = 2;
    int32_t count = 0;
    const std::vector<Attempt> attempts = {
        {"read", [&] { return ReadDataRecord(mine.get(), 22, 2, text, endFlag); }},
        {"write", [&] { return WriteDataRecord(mine.get(), 22, 2, std::string(20, 'W'), 0); }},
        {"put", [&] { return PutDataRecord(mine.get(), 22, number, std::string(20, 'P'), 0); }},
        {"count", [&] { return CountDataRecords(mine.get(), 22, count); }},
    };
    // Each pause lasts at least its length, so a wait that ends at its limit
    // makes no more pauses than fit into it.
    const int64_t mostPauses = DataBlocks().LockWaitMilliseconds / kDataLockPauseMilliseconds;
    for (const Attempt& a : attempts) {
        // Clears the previous attempt's message, so each attempt has to report its own.
        ResetMessageChannels();
        const int64_t pausesBefore = DataBlocks().LockPauses.load();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(a.run()) << a.name;
        // Ten milliseconds of slack below the limit of 150.
        EXPECT_GE(MillisecondsSince(start), 140.0) << a.name;
        const int64_t pauses = DataBlocks().LockPauses.load() - pausesBefore;
        EXPECT_GE(pauses, 1) << a.name << ": gave up without waiting";
        EXPECT_LE(pauses, mostPauses) << a.name << ": waited on after the limit";
        EXPECT_EQ(Errors().ErrorFlag, -1) << a.name;
        EXPECT_NE(Errors().ErrorMessage.find("locked"), std::string::npos) << Errors().ErrorMessage;
    }
    // The failed read raised the end flag although it began at 0, so a loop that watches only the
    // flag ends as well.
    EXPECT_EQ(endFlag, 1);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(DataRecordsTest, ALockReleasedInTimeIsWaitedOut) {
    const std::vector<std::string> records = RandomRecords(5, 20, 6);
    const std::string path = dir.Write("Study.dat", JoinRecords(records, true));
    Fd mine(path, O_RDWR);
    Fd other(path, O_RDWR);
    // Long enough for the releasing thread to be given a processor however
    // busy the machine; the write ends as soon as the lock is let go.
    DataBlocks().LockWaitMilliseconds = 60000;

    ASSERT_TRUE(TakeLock(other.get(), F_WRLCK));
    // The other program lets go once the write has found the file locked and waits.
    std::atomic<bool> returned{false};
    // Keeps the lock until the pause count leaves 0, which proves that the write met it. The
    // second condition covers a write that returns without pausing; without it this thread would
    // loop for ever and the join below would hang.
    std::thread release([&] {
        while (DataBlocks().LockPauses.load() == 0 && !returned.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TakeLock(other.get(), F_UNLCK);
    });
    const bool written = WriteDataRecord(mine.get(), 22, 3, std::string(20, 'N'), 0);
    returned = true;
    // Joins before the first ASSERT, which returns from the test on failure; destroying a thread
    // that is still joinable would end the whole program.
    release.join();
    ASSERT_TRUE(written) << Errors().ErrorMessage;
    EXPECT_GE(DataBlocks().LockPauses.load(), 1) << "the write waited";
    EXPECT_EQ(ReadByLines(path)[2], std::string(20, 'N'));

    // Another reader's lock holds up writers only.
    ASSERT_TRUE(TakeLock(other.get(), F_RDLCK));
    DataBlocks().LockWaitMilliseconds = 100;
    std::string text;
    int16_t endFlag = 9;
    EXPECT_TRUE(ReadDataRecord(mine.get(), 22, 1, text, endFlag));
    EXPECT_EQ(text, records[0]);
    EXPECT_FALSE(WriteDataRecord(mine.get(), 22, 1, std::string(20, 'M'), 0));
}

TEST_F(DataRecordsTest, AnInputOutputErrorIsReportedAtOnce) {
    const std::string path = dir.Write("Study.dat", JoinRecords(RandomRecords(3, 8, 7), true));
    const std::string before = ReadBytes(path);
    Fd readOnly(path, O_RDONLY);
    // A folder can be opened for reading, but reading bytes from it fails, which gives a real
    // input error on a valid descriptor.
    Fd folder(dir.Path(), O_RDONLY);
    // A generous limit, so an error mistaken for a lock would have ample time to add pauses, which
    // the loop checks for.
    DataBlocks().LockWaitMilliseconds = 5000;

    struct Attempt {
        const char* name;
        std::function<bool()> run;
    };
    std::string text;
    int16_t endFlag = 0;
    int32_t number = 1;
    int32_t count = 0;
    // Covers failures of the system calls as well as arguments refused for their value: record
    // numbers begin at 1, and a length of 1 has no room for CR LF.
    const std::vector<Attempt> attempts = {
        {"write to a read-only descriptor",
         [&] { return WriteDataRecord(readOnly.get(), 10, 1, "12345678", 0); }},
        {"put to a read-only descriptor",
         [&] { return PutDataRecord(readOnly.get(), 10, number, "12345678", 1); }},
        {"read a folder", [&] { return ReadDataRecord(folder.get(), 10, 1, text, endFlag); }},
        {"read a closed file", [&] { return ReadDataRecord(-1, 10, 1, text, endFlag); }},
        {"count a closed file", [&] { return CountDataRecords(-1, 10, count); }},
        {"record of another length", [&] { return WriteDataRecord(readOnly.get(), 10, 1, "123", 0); }},
        {"record number 0", [&] { return ReadDataRecord(readOnly.get(), 10, 0, text, endFlag); }},
        {"record length 1", [&] { return CountDataRecords(readOnly.get(), 1, count); }},
    };
    for (const Attempt& a : attempts) {
        ResetMessageChannels();
        endFlag = 0;
        const int64_t pausesBefore = DataBlocks().LockPauses.load();
        EXPECT_FALSE(a.run()) << a.name;
        EXPECT_EQ(DataBlocks().LockPauses.load(), pausesBefore)
            << a.name << ": an error is no lock to wait for";
        EXPECT_EQ(Errors().ErrorFlag, -1) << a.name;
        EXPECT_FALSE(Errors().ErrorMessage.empty()) << a.name;
    }
    // A loop that reads until the end flag stops at the first failed read.
    int reads = 0;
    // The failed read has to raise the flag after one pass; the limit of 10 only keeps a broken
    // version from looping for ever.
    for (int16_t flag = 0; flag == 0 && reads < 10;)
        ReadDataRecord(-1, 10, ++reads, text, flag);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(DataRecordsTest, TheSampleStudysRecordsThroughItsCodebook) {
    // The codebook is global, so it is cleared before loading and again at the end, to keep the
    // sample's variables out of other tests.
    ResetCodebook();
    ResetCodebookIo();
    NewCodeBook();
    const std::string study = std::string(ORVALIS_FIXTURES) + "/studies/Sample";
    int16_t flag = 99;
    std::string message;
    ReadCodeBook(0, study, flag, message);
    ASSERT_EQ(flag, 0) << message;
    const CodebookTables& cb = Codebook();
    // The columns before the next free one make up the text, 20 here, and CR LF adds two.
    const int length = cb.NextFreeColumn - 1 + 2;
    ASSERT_EQ(length, 22);

    Fd fd(study + ".dat", O_RDONLY);
    ASSERT_GE(fd.get(), 0);
    // Start columns count from 1 and string positions from 0, hence the minus 1.
    auto field = [&](const std::string& record, int variable) {
        return record.substr(static_cast<size_t>(cb.VarStartColumns[variable] - 1),
                             static_cast<size_t>(FieldWidth(cb.VarFormats[variable])));
    };
    std::vector<std::string> cities;
    std::vector<std::string> incomes;
    // The loop has no upper limit: it ends at the end flag, or through the ASSERT when a read
    // fails.
    for (int k = 1;; ++k) {
        std::string text;
        int16_t endFlag = 9;
        ASSERT_TRUE(ReadDataRecord(fd.get(), length, k, text, endFlag));
        if (endFlag) break;
        ASSERT_EQ(text.size(), 20u);
        cities.push_back(field(text, 2));
        incomes.push_back(field(text, 4));
    }
    // The field is 12 bytes wide and keeps its blanks, so a longer name is cut to "Saint-Etienn"
    // and an empty answer comes back as twelve blanks, still in its place in the list.
    EXPECT_EQ(cities, (std::vector<std::string>{"Z\xfcrich      ", "Lyon        ", "Saint-Etienn",
                                                "            ", "Oslo        "}));
    EXPECT_EQ(incomes, (std::vector<std::string>{"5.2", "   ", "1.2", "7.5", "9.9"}));
    int32_t count = -1;
    ASSERT_TRUE(CountDataRecords(fd.get(), length, count));
    EXPECT_EQ(count, 5);
    ResetCodebook();
}

} // namespace
