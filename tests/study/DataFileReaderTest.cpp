/*
 * Checks a sequential reader of line-based data files: how raw bytes turn into records, offsets
 * and numbers, and how fields, weights, stops, progress and errors are reported. Most tests write
 * bytes to a temporary file, drain it with Next, and compare the result with a literal list or
 * with a second way of reading the same file. Fields, the weight column, stop sources and the
 * progress hook are set on an open reader before the first Next, and the record accessors are
 * asked after a Next that returned true. Several tests repeat their checks with Open and
 * OpenMapped, which must agree.
 */
#include "study/DataFileReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "study/DataRecords.h"
#include "support/TempDir.h"

namespace {

// The end mark byte. Data stops at its first occurrence, even in the middle of a line.
constexpr char kZ = 26;

// Three parallel lists: entry i of each belongs to the same record.
struct ReadResult {
    std::vector<std::string> records;
    std::vector<uint64_t> offsets;
    std::vector<int64_t> numbers;
};

// Drains the file with one reader, copying each record into a string of its own so that the result
// outlives the reader, which is destroyed on return.
ReadResult ReadAll(const std::string& path, bool mapped = false) {
    ReadResult out;
    DataFileReader reader;
    EXPECT_TRUE(mapped ? reader.OpenMapped(path) : reader.Open(path)) << reader.ErrorMessage();
    while (reader.Next()) {
        out.records.emplace_back(reader.Record());
        out.offsets.push_back(reader.RecordOffset());
        out.numbers.push_back(reader.RecordNumber());
    }
    // Next returns false for an end, an error and a stop alike; these two checks make sure it was
    // the plain end.
    EXPECT_FALSE(reader.Failed());
    EXPECT_FALSE(reader.Stopped());
    EXPECT_FALSE(reader.Next()) << "the end stays the end";
    return out;
}

// File contents and the records they must give. The run test below adds long cases with an empty
// record list, because it compares with a whole read and does not look at this member.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> records;
};

// Shared by the whole-file test and the run test. The mark is made a string first, since a string
// literal plus the char 26 would move a pointer instead of appending a byte.
std::vector<LineCase> LineCases() {
    const std::string z(1, kZ);
    // A line end closes a record and does not open another, so "AB\r\nCD\r\n" gives two records
    // and not a third, empty one. Text directly before the mark still counts: in "AB\r\nCD", mark,
    // "\r\nEF\r\n" the records are AB and CD, and EF is never reached.
    return {
        {"CR LF", "AB\r\nCD\r\n", {"AB", "CD"}},
        {"LF only", "AB\nCD\n", {"AB", "CD"}},
        {"mixed line ends", "AB\r\nCD\nEF\r\n", {"AB", "CD", "EF"}},
        {"last line without an end", "AB\r\nCD", {"AB", "CD"}},
        {"last line ended by CR alone", "AB\r\nCD\r", {"AB", "CD"}},
        {"empty lines inside are records", "AB\r\n\r\nCD\r\n", {"AB", "", "CD"}},
        {"one empty line", "\r\n", {""}},
        {"empty file", "", {}},
        {"end mark after the last line", "AB\r\nCD\r\n" + z, {"AB", "CD"}},
        {"end mark ends the data", "AB\r\n" + z + "XY\r\nGARBAGE\r\n", {"AB"}},
        {"text before the end mark is kept", "AB\r\nCD" + z + "\r\nEF\r\n", {"AB", "CD"}},
        {"end mark alone", z, {}},
        {"end mark at the start of the file", z + "AB\r\n", {}},
        {"CR before the end mark", "AB\r\nCD\r" + z, {"AB", "CD"}},
        {"blank records keep their blanks", "   \r\n A \r\n", {"   ", " A "}},
        {"bytes above 127", "\xe9t\xe9\r\n\xff\x80\r\n", {"\xe9t\xe9", "\xff\x80"}},
        {"a CR inside a record stays", "A\rB\r\n", {"A\rB"}},
    };
}

TEST(DataFileReaderTest, LineEndsEndMarkAndLastLine) {
    TempDir dir;
    for (const auto& c : LineCases()) {
        const std::string path = dir.Write("case.dat", c.bytes);
        for (bool mapped : {false, true}) {
            ReadResult r = ReadAll(path, mapped);
            EXPECT_EQ(r.records, c.records) << c.name << (mapped ? " (mapped)" : "");
            // Record numbers count from 1, so entry i holds i + 1.
            for (size_t i = 0; i < r.numbers.size(); ++i)
                EXPECT_EQ(r.numbers[i], static_cast<int64_t>(i + 1)) << c.name;
        }
    }
}

// A pass shared by several readers, each over its own run of records, reads
// what one reader reads, whatever the number of runs: every line case, and
// a longer file of mixed line ends with lines longer than the cut search's
// step, with and without an end mark inside.
TEST(DataFileReaderTest, RunsOfRecordsReadWhatTheWholeFileReads) {
    std::vector<LineCase> cases = LineCases();
    // A fixed seed gives the same file on every run, so a failing case can be repeated.
    std::mt19937 random(7);
    std::string mixed;
    for (int i = 0; i < 300; ++i) {
        const size_t length = i % 50 == 7 ? 9000 : random() % 40;
        mixed += std::string(length, static_cast<char>('a' + i % 26)) + (random() % 3 == 0 ? "\n" : "\r\n");
    }
    mixed += "tail";
    cases.push_back({"mixed lengths", mixed, {}});
    // The six long lines alone make 54000 bytes, so byte 30000 exists and real data stands on both
    // sides of the mark. What follows it must not turn up as records, whichever run it falls into.
    cases.push_back({"mixed, end mark inside", mixed.substr(0, 30000) + kZ + mixed.substr(30000), {}});
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("case.dat", c.bytes);
        const ReadResult whole = ReadAll(path);
        for (int parts = 1; parts <= 7; ++parts) {
            const std::string what = std::string(c.name) + ", " + std::to_string(parts) + " parts";
            DataFileReader splitter;
            ASSERT_TRUE(splitter.Open(path));
            // The cuts are boundaries: run k covers cuts[k] up to cuts[k + 1], so n runs need n +
            // 1 entries. Even an empty file has two of them, 0 and 0.
            std::vector<uint64_t> cuts;
            ASSERT_TRUE(splitter.RecordStarts(parts, cuts)) << what;
            ASSERT_GE(cuts.size(), 2u) << what;
            EXPECT_EQ(cuts.front(), 0u) << what;
            EXPECT_EQ(cuts.back(), c.bytes.size()) << what;
            // The requested number of parts is an upper limit; a short file may give fewer runs.
            EXPECT_LE(cuts.size() - 1, static_cast<size_t>(parts)) << what;
            // Without this check, a splitter that always answered with one single run would pass
            // the rest of the test.
            if (c.bytes.size() > 10000 && parts > 1) {
                EXPECT_GE(cuts.size() - 1, 2u) << what;
            }
            std::vector<std::string> records;
            std::vector<uint64_t> offsets;
            bool ended = false;
            // Runs behind the one that met the end mark are not opened, since their bytes lie
            // after the end of the data. A caller that shares out runs has to drop them in the
            // same way.
            for (size_t k = 0; k + 1 < cuts.size() && !ended; ++k) {
                // Inner cuts rise strictly and stand just after an LF, so no record is split
                // between two runs. The last cut is not held to this, because the file may end in
                // a line without a line end, as "tail" does.
                if (k > 0) {
                    EXPECT_LT(cuts[k - 1], cuts[k]) << what;
                    EXPECT_EQ(c.bytes[cuts[k] - 1], '\n') << what;
                }
                DataFileReader part;
                ASSERT_TRUE(part.OpenRange(path, cuts[k], cuts[k + 1])) << what;
                while (part.Next()) {
                    records.emplace_back(part.Record());
                    offsets.push_back(part.RecordOffset());
                }
                EXPECT_FALSE(part.Failed()) << what;
                ended = part.EndMarkSeen();
            }
            EXPECT_EQ(ended, c.bytes.find(kZ) != std::string::npos) << what;
            EXPECT_EQ(records, whole.records) << what;
            // Offsets from a range count from the start of the file, not of the range; otherwise
            // the joined list would differ from the whole read.
            EXPECT_EQ(offsets, whole.offsets) << what;
        }
    }
}

// Records written through the block writer (whole 4096-byte blocks, end mark,
// whatever the last block holds after it) read back as the block reader gives
// them.
TEST(DataFileReaderTest, ReadsWhatTheBlockWriterWrote) {
    TempDir dir;
    const std::string path = dir.File("blocks.dat");
    const int32_t length = 50;
    std::vector<std::string> expected;
    {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        for (int k = 1; k <= 200; ++k) {
            // The text has 48 bytes, which with CR LF makes the record length of 50. The numbers
            // 101 to 300 have three digits each, so the replacement keeps that size and makes
            // every record different.
            std::string text(static_cast<size_t>(length - 2), static_cast<char>('A' + k % 26));
            text.replace(0, 3, std::to_string(100 + k));
            expected.push_back(text);
            // Only record 200 asks for the end mark, which then stands at offset 200 * 50 = 10000.
            // The stale line goes in at 10001, right behind it.
            ASSERT_TRUE(WriteDataRecord(fd, length, k, text, k == 200 ? 1 : 0));
        }
        // A stale line after the end mark, as a shortened file may leave.
        std::string stale = "STALE\r\n";
        ASSERT_EQ(::pwrite(fd, stale.data(), stale.size(), 200 * length + 1),
                  static_cast<ssize_t>(stale.size()));
        ::close(fd);
    }
    ReadResult r = ReadAll(path);
    ASSERT_EQ(r.records, expected);
    // Fixed-length records start at multiples of the length: the third one, i = 2, at 100.
    for (size_t i = 0; i < r.offsets.size(); ++i)
        EXPECT_EQ(r.offsets[i], i * static_cast<uint64_t>(length));
}

// Lines that straddle the reader's buffer, and one longer than it.
TEST(DataFileReaderTest, RecordsAcrossReadsAndLongerThanTheBuffer) {
    std::mt19937 gen(11);
    std::vector<std::string> expected;
    std::string bytes;
    std::vector<uint64_t> offsets;
    for (int i = 0; i < 6000; ++i) {
        size_t length = gen() % 400;
        // More than two full reads long, so this record has to be put together from several.
        if (i == 3000) length = DataFileReader::kReadSize * 2 + 17;
        std::string text(length, ' ');
        // The bytes run from '0' (48) to 'z' (122), so no text holds a CR, an LF or an end mark,
        // and lines break only where the test breaks them.
        for (auto& c : text)
            c = static_cast<char>('0' + gen() % 75);
        offsets.push_back(bytes.size());
        expected.push_back(text);
        bytes += text;
        // Line ends of one and two bytes are mixed, so an offset is right only if the reader
        // counts the end each line really has.
        bytes += i % 3 == 0 ? "\n" : "\r\n";
    }
    TempDir dir;
    const std::string path = dir.Write("long.dat", bytes);
    for (bool mapped : {false, true}) {
        ReadResult r = ReadAll(path, mapped);
        ASSERT_EQ(r.records.size(), expected.size());
        // A failure here reports just false, where EXPECT_EQ would print records from both lists.
        EXPECT_TRUE(r.records == expected);
        EXPECT_EQ(r.offsets, offsets);
    }
    // Records fetched again by offset and length, in another order.
    for (bool mapped : {false, true}) {
        DataFileReader reader;
        ASSERT_TRUE(mapped ? reader.OpenMapped(path) : reader.Open(path));
        EXPECT_EQ(reader.IsMapped(), mapped);
        // The test and the decrement share one expression, so the body sees the last index down to
        // 0 and the unsigned counter is not used after it wraps. Going backwards, each request
        // lies before the one just served, and no Next is needed first.
        for (size_t i = expected.size(); i-- > 0;) {
            std::string_view record;
            ASSERT_TRUE(reader.RecordAt(offsets[i], static_cast<uint32_t>(expected[i].size()), record));
            ASSERT_EQ(record, expected[i]) << i;
        }
        std::string_view beyond;
        // Ten bytes from two before the end would run eight past it. That is a failure, unlike
        // reaching the end with Next.
        EXPECT_FALSE(reader.RecordAt(bytes.size() - 2, 10, beyond));
        EXPECT_TRUE(reader.Failed());
    }
}

// Lines of every length from 0 to 100 bytes, so that each line end falls
// at every place of the search's steps, with CR LF and LF alone; then an
// end mark inside a line that stands well after them in the same read, a
// last line without a line end, or neither.
TEST(DataFileReaderTest, LinesOfEveryLengthBeforeAnEndMarkFurtherOn) {
    std::vector<std::string> lines;
    std::string bytes;
    for (int length = 0; length <= 100; ++length) {
        std::string text(static_cast<size_t>(length), ' ');
        // Neighbouring letters differ by 7 places in the alphabet, so text shifted by one byte
        // does not compare equal. Lengths 4, 13, 22 and so on also get a CR in the middle, which
        // is never their last byte and so cannot pass for part of the line end.
        for (size_t k = 0; k < text.size(); ++k)
            text[k] = static_cast<char>('A' + (k * 7 + static_cast<size_t>(length)) % 26);
        // A CR inside a line stays; only the one before the LF goes.
        if (length % 9 == 4) text[static_cast<size_t>(length) / 2] = '\r';
        lines.push_back(text);
        // Line i has length i, so even indexes end in CR LF and odd ones in LF alone; the offset
        // check below relies on this.
        bytes += text + (length % 2 == 0 ? "\r\n" : "\n");
    }
    struct Ending {
        const char* name;
        std::string bytes;
        std::vector<std::string> last;
    };
    // Each ending follows the same 101 lines. The last one adds nothing, so the file stops right
    // after a line end and must give no extra empty record.
    const Ending endings[] = {
        {"end mark inside a line", "XY" + std::string(1, kZ) + "junk\r\nmore\r\n", {"XY"}},
        {"last line without a line end", "tail", {"tail"}},
        {"line end last", "", {}},
    };
    TempDir dir;
    for (const Ending& e : endings) {
        std::vector<std::string> expected = lines;
        expected.insert(expected.end(), e.last.begin(), e.last.end());
        const std::string path = dir.Write("every.dat", bytes + e.bytes);
        for (bool mapped : {false, true}) {
            const ReadResult r = ReadAll(path, mapped);
            EXPECT_EQ(r.records, expected) << e.name << (mapped ? " (mapped)" : "");
            // Must hold before the loop indexes the offsets.
            ASSERT_EQ(r.offsets.size(), expected.size());
            uint64_t offset = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(r.offsets[i], offset) << e.name << " line " << i;
                offset += lines[i].size() + (i % 2 == 0 ? 2 : 1);
            }
        }
    }
}

// A field is a start column, counted from 1, and a width in bytes.
struct FieldCase {
    std::string record;
    DataField field;
    std::string expected;
};

// Cuts each field in three ways that must agree: by an index registered with the reader, by a
// field passed on the spot, and from the record's text alone. A start of 0 moves to column 1
// without costing width, so {0, 2} gives "12" and not "1".
TEST(DataFileReaderTest, FieldsByColumnsAndBytes) {
    const FieldCase cases[] = {
        {"12345678", {1, 3}, "123"},
        {"12345678", {4, 2}, "45"},
        {"12345678", {7, 5}, "78"},        // runs past the end of the record
        {"12345678", {9, 2}, ""},          // begins after the end
        {"12345678", {30, 4}, ""},         // far beyond
        {"12345678", {0, 2}, "12"},        // a start below 1 is column 1
        {"12345678", {3, 0}, ""},          // no width
        {"", {1, 4}, ""},                  // empty record
        {"\xe9t\xe9  X", {2, 2}, "t\xe9"}, // columns count bytes
        {" 12 ", {1, 4}, " 12 "},          // blanks are kept
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("f.dat", c.record + "\r\n");
        DataFileReader reader(path);
        const size_t index = reader.AddField(c.field);
        ASSERT_TRUE(reader.Next());
        EXPECT_EQ(reader.Field(index), c.expected) << c.record << " at " << c.field.start;
        EXPECT_EQ(reader.FieldAt(c.field), c.expected);
        EXPECT_EQ(CutField(c.record, c.field), c.expected);
    }
}

// Turns a variable's format and start column into a field. The widths are 3, 5 and 4, the 5 of
// N5.2 including the decimal point, so the ten-byte record is cut at columns 1-3, 4-8 and 9-12,
// the last of which finds only "ab".
TEST(DataFileReaderTest, FieldsFromTheCodebook) {
    CodebookTables cb;
    cb.VarFormats[1] = "N3";
    cb.VarStartColumns[1] = 1;
    cb.VarFormats[2] = "N5.2";
    cb.VarStartColumns[2] = 4;
    cb.VarFormats[3] = "A4";
    cb.VarStartColumns[3] = 9;
    TempDir dir;
    DataFileReader reader(dir.Write("c.dat", " 12 3.50ab\r\n"));
    // AddField hands out indexes from 0 in the order of the calls, so variable v is read back as
    // field v - 1.
    for (int v = 1; v <= 3; ++v)
        reader.AddField(DataFieldOf(cb, v));
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.Field(0), " 12");
    EXPECT_EQ(reader.Field(1), " 3.50");
    EXPECT_EQ(reader.Field(2), "ab");
    EXPECT_EQ(reader.Field(3), "") << "an index beyond the layout";
    // A variable the test gave no format gets width 0, which cuts to an empty text.
    EXPECT_EQ(DataFieldOf(cb, 5000).width, 0);
}

TEST(DataFileReaderTest, WeightsPerRecord) {
    TempDir dir;
    // Weight in columns 3-5.
    const std::string path = dir.Write("w.dat", "AA  2\r\nBB1.5\r\nCC   \r\nDD\r\nEE -1\r\nFF 2x\r\n");
    struct Expect {
        std::vector<double> weights;
        bool set;
        double blank;
    };
    // Without a weight field each record weighs 1. With one, the blank value stands in for both
    // the blank columns of CC and the too short DD, a negative weight is passed on, and "2x"
    // counts as 2.
    const Expect cases[] = {
        {{1, 1, 1, 1, 1, 1}, false, 1.0},
        {{2, 1.5, 1, 1, -1, 2}, true, 1.0},
        {{2, 1.5, 0, 0, -1, 2}, true, 0.0},
    };
    for (const auto& c : cases) {
        DataFileReader reader(path);
        if (c.set) reader.SetWeightField({3, 3}, c.blank);
        std::vector<double> got;
        while (reader.Next())
            got.push_back(reader.Weight());
        EXPECT_EQ(got, c.weights);
    }
}

// Up to count 9 a record takes four bytes with its line end, which the progress test uses for its
// byte counts.
std::string NumberedRecords(int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i)
        bytes += "R" + std::to_string(i) + "\r\n";
    return bytes;
}

TEST(DataFileReaderTest, StopsMidwayByFlagOrHook) {
    TempDir dir;
    const std::string path = dir.Write("s.dat", NumberedRecords(10));
    {
        std::atomic<bool> stop{false};
        DataFileReader reader(path);
        reader.SetStopFlag(&stop);
        int read = 0;
        while (reader.Next()) {
            // The flag is raised while record 4 is current, so the next call ends the loop and the
            // record number stays at 4.
            if (++read == 4) stop = true;
        }
        EXPECT_EQ(read, 4);
        EXPECT_TRUE(reader.Stopped());
        EXPECT_FALSE(reader.Failed());
        EXPECT_EQ(reader.RecordNumber(), 4);
    }
    {
        DataFileReader reader(path);
        int polls = 0;
        // Polls 1 to 7 let a record through and the eighth stops the reader before record 8.
        reader.SetStopHook([&polls] { return ++polls > 7; });
        int read = 0;
        while (reader.Next())
            ++read;
        EXPECT_EQ(read, 7);
        EXPECT_EQ(polls, 8) << "polled once before each record";
        EXPECT_TRUE(reader.Stopped());
    }
    {
        // A stop control is asked before each record, next to the flag.
        StopControl control;
        // Stays false throughout, so the stop can only come from the control.
        std::atomic<bool> flag{false};
        DataFileReader reader(path);
        reader.SetStopControl(&control);
        reader.SetStopFlag(&flag);
        int read = 0;
        while (reader.Next()) {
            if (++read == 3) control.RequestStop();
        }
        EXPECT_EQ(read, 3);
        EXPECT_TRUE(reader.Stopped());
        EXPECT_EQ(reader.RecordNumber(), 3);
    }
}

TEST(DataFileReaderTest, ProgressCountsRecordsAndBytes) {
    TempDir dir;
    // Five records of four bytes, then the mark and four bytes of junk: 25 bytes in total, of
    // which the last call counts only the 20 that hold records.
    const std::string bytes = NumberedRecords(5) + std::string(1, kZ) + "junk";
    const std::string path = dir.Write("p.dat", bytes);
    DataFileReader reader(path);
    std::vector<DataFileProgress> calls;
    reader.SetProgressHook([&calls](const DataFileProgress& p) { calls.push_back(p); }, 2);
    // The body is empty because Next itself calls the hook.
    while (reader.Next()) {
    }
    // After records 2 and 4, and at the end.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].records, 2);
    EXPECT_EQ(calls[0].bytesRead, 8u); // "R1\r\nR2\r\n"
    EXPECT_EQ(calls[1].records, 4);
    EXPECT_EQ(calls[1].bytesRead, 16u);
    EXPECT_EQ(calls[2].records, 5);
    EXPECT_EQ(calls[2].bytesRead, 20u);
    for (const auto& c : calls)
        EXPECT_EQ(c.totalBytes, bytes.size());
}

TEST(DataFileReaderTest, MissingFileAndReopening) {
    TempDir dir;
    // One reader serves the whole test, so a failed open must leave it closed but fit to be opened
    // again.
    DataFileReader reader;
    EXPECT_FALSE(reader.Open(dir.File("none.dat")));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.ErrorNumber(), ENOENT);
    EXPECT_NE(reader.ErrorMessage().find("none.dat"), std::string::npos);
    EXPECT_FALSE(reader.Next());

    const std::string path = dir.Write("r.dat", NumberedRecords(3));
    ASSERT_TRUE(reader.Open(path));
    ASSERT_TRUE(reader.Next());
    ASSERT_TRUE(reader.Next());
    // Opening again starts over from the first record.
    ASSERT_TRUE(reader.Open(path));
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.Record(), "R1");
    EXPECT_EQ(reader.RecordNumber(), 1);
}

} // namespace
