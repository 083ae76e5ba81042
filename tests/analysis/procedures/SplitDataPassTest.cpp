// A counting pass read by several threads, each over its own run of records.

#include "analysis/procedures/SplitDataPass.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace {

// Checks that a file of numbered records, split among several readers, gives the same totals as
// one reader would. Numbers builds the text, and Count runs the pass with one tally per part and
// gathers the result, the tallies and the last progress figure. Since a record's value is its
// position, a lost, doubled or cut record shows in the count, the sum or a part's first number.
// The later tests cover the end mark, failures, stops, exceptions and the choice of the number of
// parts, which depends on processor affinity and a forced value that both outlive a call and so
// are put back.
struct Tally {
    int64_t records = 0;
    int64_t sum = 0;
    int64_t first = -1; // the first record's number
};

// Records "1" .. "n", each with its line end; `after` is written behind an end mark.
std::string Numbers(int n, const std::string& after = "") {
    std::string text;
    // Odd records end in CR LF and even ones in LF, so a split has to cope with both line ends in
    // one file.
    for (int i = 1; i <= n; ++i)
        text += std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    if (!after.empty()) text += '\x1a' + after;
    return text;
}

struct PassRun {
    SplitDataPassResult result;
    std::vector<Tally> parts;
    // Stays -1 if the pass never announces its parts; the pass may make fewer than were asked for.
    int partsMade = -1;
    int64_t lastProgress = -1;
};

PassRun Count(const std::string& path, int parts, std::function<bool()> stop = {}) {
    PassRun run;
    SplitDataPassHooks hooks;
    hooks.stopRequested = std::move(stop);
    hooks.progress = [&](int64_t records) { run.lastProgress = records; };
    hooks.progressEvery = 100;
    run.result = RunSplitDataPass(
        path, parts,
        [&](int made) {
            // The vector gets its full size before any part reads: each part then writes only its
            // own element, and growing it later would move tallies that other threads hold by
            // reference.
            run.partsMade = made;
            run.parts.assign(static_cast<size_t>(made), Tally{});
        },
        [&](int part, DataFileReader& reader) {
            Tally& tally = run.parts[static_cast<size_t>(part)];
            while (reader.Next()) {
                const int64_t number = std::stoll(std::string(reader.Record()));
                // Records count from 1, so a negative value can only mean that none has been read
                // yet.
                if (tally.first < 0) tally.first = number;
                ++tally.records;
                tally.sum += number;
            }
        },
        hooks);
    return run;
}

} // namespace

TEST(SplitDataPass, PartsTogetherReadEveryRecordOnceInFileOrder) {
    TempDir dir;
    const std::string path = dir.Write("numbers.dat", Numbers(1000));
    for (int parts = 1; parts <= 6; ++parts) {
        const PassRun run = Count(path, parts);
        ASSERT_FALSE(run.result.Failed) << run.result.ErrorMessage;
        EXPECT_FALSE(run.result.Stopped);
        EXPECT_EQ(run.partsMade, parts);
        EXPECT_EQ(run.result.UsedParts, parts);
        int64_t records = 0, sum = 0, next = 1;
        for (const Tally& tally : run.parts) {
            // If the first part reads 300 records, the second has to begin with 301. A part that
            // read nothing would still hold -1 and fail here.
            EXPECT_EQ(tally.first, next) << parts << " parts: each part starts where the one before ended";
            next += tally.records;
            records += tally.records;
            sum += tally.sum;
        }
        EXPECT_EQ(records, 1000) << parts << " parts";
        EXPECT_EQ(sum, 500500) << parts << " parts";
        EXPECT_EQ(run.lastProgress, 1000) << parts << " parts";
    }
}

TEST(SplitDataPass, PartsAfterTheEndMarkAreNoData) {
    TempDir dir;
    // The end mark comes after record 600; 400 lines of other numbers follow.
    std::string after;
    // A reader running past the mark would add sevens, changing both the count of 600 and the sum
    // of 180300.
    for (int i = 0; i < 400; ++i)
        after += "7\r\n";
    const std::string path = dir.Write("numbers.dat", Numbers(600, after));
    for (int parts = 1; parts <= 6; ++parts) {
        const PassRun run = Count(path, parts);
        ASSERT_FALSE(run.result.Failed) << run.result.ErrorMessage;
        ASSERT_GE(run.result.UsedParts, 1);
        int64_t records = 0, sum = 0;
        // Only the used parts are added up, since the tallies after them may hold records from
        // behind the mark.
        for (int k = 0; k < run.result.UsedParts; ++k) {
            records += run.parts[static_cast<size_t>(k)].records;
            sum += run.parts[static_cast<size_t>(k)].sum;
        }
        EXPECT_EQ(records, 600) << parts << " parts";
        EXPECT_EQ(sum, 600 * 601 / 2) << parts << " parts";
        // The mark sits at byte 2592 of 3793. With four equal shares of about 948 bytes the last
        // begins near 2845, wholly behind it.
        if (parts >= 4) { // the other numbers are a quarter of the file
            EXPECT_LT(run.result.UsedParts, run.partsMade)
                << "the last parts hold only what follows the mark";
        }
    }
}

TEST(SplitDataPass, FilesThatCannotBeReadAndStops) {
    TempDir dir;
    for (int parts : {1, 4}) {
        const PassRun missing = Count(dir.Path() + "/missing.dat", parts);
        EXPECT_TRUE(missing.result.Failed);
        EXPECT_NE(missing.result.ErrorMessage.find("Cannot open " + dir.Path() + "/missing.dat"),
                  std::string::npos)
            << missing.result.ErrorMessage;
    }
    // A file smaller than the parts asked for is read in fewer.
    const std::string two = dir.Write("two.dat", "1\r\n2\r\n");
    const PassRun small = Count(two, 5);
    EXPECT_EQ(small.partsMade, 2);
    // Which part holds which record is left open; only the total of 1 + 2 matters.
    EXPECT_EQ(small.parts[0].sum + small.parts[1].sum, 3);
    const PassRun empty = Count(dir.Write("empty.dat", ""), 3);
    EXPECT_FALSE(empty.result.Failed);
    // An empty file is no failure and still gets one part.
    EXPECT_EQ(empty.partsMade, 1);

    // A stop asked for before, or while the parts read, stops the pass.
    const std::string path = dir.Write("numbers.dat", Numbers(1000));
    for (int parts : {1, 4}) {
        EXPECT_TRUE(Count(path, parts, [] { return true; }).result.Stopped) << parts << " parts";
        int asked = 0;
        // The first question is answered no and the second yes, so the pass has to ask again after
        // it has begun.
        const PassRun run = Count(path, parts, [&] { return ++asked > 1; });
        EXPECT_TRUE(run.result.Stopped) << parts << " parts";
    }
}

TEST(SplitDataPass, AnErrorInAPartReachesTheCaller) {
    TempDir dir;
    const std::string path = dir.Write("numbers.dat", Numbers(1000));
    EXPECT_THROW(RunSplitDataPass(
                     path, 3, [](int) {},
                     [](int part, DataFileReader& reader) {
                         // Only the middle part throws, at its first record, while its neighbours
                         // read on. An exception leaving a std::thread's function would end the
                         // program, so the pass has to carry it over to the calling thread with
                         // its type kept.
                         while (reader.Next())
                             if (part == 1) throw std::runtime_error("no memory");
                     },
                     SplitDataPassHooks{}),
                 std::runtime_error);
}

TEST(SplitDataPass, PartsByFileSizeAndProcessors) {
    EXPECT_EQ(SplitDataPassParts(0), 1);
    EXPECT_EQ(SplitDataPassParts(uint64_t{20} << 20), 1);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int processors = CPU_COUNT(&allowed);
    const int big = SplitDataPassParts(uint64_t{1} << 30);
    // A 1 GiB file gets one part per allowed processor, at most four: two processors give 2,
    // sixteen give 4.
    EXPECT_EQ(big, std::min(processors, 4));
    // Held to one processor (a pinned run), a big file is read in one part.
    cpu_set_t one;
    CPU_ZERO(&one);
    // The one processor is taken from the allowed set, because the system refuses a mask with no
    // permitted processor in it.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(SplitDataPassParts(uint64_t{1} << 30), 1);
    // The affinity belongs to the thread and would otherwise keep later tests on one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    // The forced number wins over the size rule, even for 10 bytes, and holds until 0 clears it.
    ForceSplitDataPassParts(3);
    EXPECT_EQ(SplitDataPassParts(10), 3);
    // A pass asked for no number of parts takes the rule's.
    TempDir dir;
    const std::string path = dir.Write("numbers.dat", Numbers(100));
    EXPECT_EQ(Count(path, 0).partsMade, 3);
    ForceSplitDataPassParts(0);
    EXPECT_EQ(SplitDataPassParts(10), 1);
    EXPECT_EQ(Count(path, 0).partsMade, 1);
}
