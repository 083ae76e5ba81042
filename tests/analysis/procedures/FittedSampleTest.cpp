// A sample of cases kept compact: every value comes back bit for bit, in
// memory, in work files and across both, whatever the values, with parts
// filled in turn or at once from threads of their own; a sample of
// data-file decimals takes a fraction of its doubles' room; a stopped read
// and a lost work file.

#include "analysis/procedures/FittedSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace {

constexpr std::size_t kWidth = 6;

// Rows of six columns that need every form a block column takes: a signed
// weight, decimals of two places in a narrow range, integers in a wide one,
// places that grow within a block, values that are no short decimal (thirds,
// -0, the smallest and largest doubles, infinity, a NaN with a payload) and
// decimals too long for whole numbers.
std::vector<double> SampleRows(std::size_t rows) {
    std::vector<double> values(rows * kWidth);
    double nan;
    const uint64_t bits = 0x7ff8000000000123ULL;
    std::memcpy(&nan, &bits, sizeof nan);
    const double odd[] = {1.0 / 3,
                          -0.0,
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::max(),
                          -std::numeric_limits<double>::infinity(),
                          nan,
                          42.0833333333333};
    for (std::size_t r = 0; r < rows; ++r) {
        double* row = values.data() + r * kWidth;
        row[0] = r % 3 == 0 ? -1 : r % 7 == 0 ? 2.5 : 1;
        row[1] = static_cast<double>((r * 37) % 10000) / 100; // 0.00 to 99.99
        row[2] = static_cast<double>(r * 104729 % 3000000000ULL) - 1e9;
        row[3] = r % 5 == 0 ? 1.125 + static_cast<double>(r) : static_cast<double>(r) / 4;
        row[4] = r % 11 == 0 ? odd[(r / 11) % 7] : -static_cast<double>(r % 500) / 10;
        row[5] = r % 13 == 0 ? 0.1 + 0.2 : 123456789.123456789 * static_cast<double>(r % 3);
    }
    return values;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every part's rows read back, row after row.
std::vector<std::vector<double>> ReadAll(const FittedSample& sample) {
    std::vector<std::vector<double>> parts(static_cast<std::size_t>(sample.Parts()));
    for (int part = 0; part < sample.Parts(); ++part) {
        std::string error;
        auto& out = parts[static_cast<std::size_t>(part)];
        EXPECT_TRUE(sample.Read(
            part,
            [&](const double* const* columns, std::size_t count) {
                for (std::size_t r = 0; r < count; ++r)
                    for (std::size_t c = 0; c < sample.Width(); ++c)
                        out.push_back(columns[c][r]);
                return true;
            },
            error))
            << error;
    }
    return parts;
}

TEST(FittedSampleTest, EveryValueComesBackBitForBitInMemoryAndInWorkFiles) {
    TempDir dir;
    const std::size_t rows = 1000;
    const std::vector<double> values = SampleRows(rows);
    // Unlimited, none, and a limit a part runs past (in memory, then its file).
    for (std::size_t limit : {std::size_t{1} << 30, std::size_t{0}, std::size_t{9000}}) {
        for (std::size_t blockRows : {std::size_t{64}, std::size_t{1}, FittedSample::kDefaultBlockRows}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + ", block rows " + std::to_string(blockRows));
            FittedSample sample;
            sample.Start(kWidth, 3, limit, dir.File("Work"), blockRows);
            // Rows go to the parts in runs, as a split pass gives them.
            std::vector<std::vector<double>> expected(3);
            for (std::size_t r = 0; r < rows; ++r) {
                const int part = r < 300 ? 0 : r < 310 ? 1 : 2;
                ASSERT_TRUE(sample.Add(part, values.data() + r * kWidth));
                expected[static_cast<std::size_t>(part)].insert(
                    expected[static_cast<std::size_t>(part)].end(), values.data() + r * kWidth,
                    values.data() + (r + 1) * kWidth);
            }
            ASSERT_TRUE(sample.Finish());
            if (limit == 0) {
                EXPECT_EQ(sample.MemoryBytes(), 0u);
            } else {
                EXPECT_GT(sample.MemoryBytes(), 0u);
            }
            EXPECT_EQ(sample.FileBlocks() > 0, limit < (std::size_t{1} << 30));
            // Read twice, as the iterations do.
            for (int pass = 0; pass < 2; ++pass) {
                const auto read = ReadAll(sample);
                for (std::size_t part = 0; part < 3; ++part) {
                    ASSERT_EQ(read[part].size(), expected[part].size()) << "part " << part;
                    for (std::size_t i = 0; i < read[part].size(); ++i)
                        ASSERT_TRUE(SameBits(read[part][i], expected[part][i]))
                            << "part " << part << " row " << i / kWidth << " column " << i % kWidth << ": "
                            << read[part][i] << " for " << expected[part][i];
                }
            }
        }
        // The work files go with the sample.
        EXPECT_TRUE(dir.Entries().empty());
    }
}

TEST(FittedSampleTest, PartsFilledAtOnceEachGetTheirShareOfTheMemory) {
    TempDir dir;
    const std::size_t rows = 900, parts = 3;
    const std::vector<double> values = SampleRows(rows);
    // A limit that holds about half of each part: each part keeps its first
    // blocks in memory and writes the rest to its work file, whichever
    // thread comes first.
    const std::size_t limit = 3 * 7000;
    FittedSample sample;
    sample.Start(kWidth, static_cast<int>(parts), limit, dir.File("Work"), 32, FittedSample::Filling::AtOnce);
    std::vector<std::thread> threads;
    std::vector<int> failed(parts, 0);
    for (std::size_t part = 0; part < parts; ++part)
        threads.emplace_back([&, part] {
            for (std::size_t r = part * rows / parts; r < (part + 1) * rows / parts; ++r)
                if (!sample.Add(static_cast<int>(part), values.data() + r * kWidth)) failed[part] = 1;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed, std::vector<int>(parts, 0));
    ASSERT_TRUE(sample.Finish());
    EXPECT_GT(sample.MemoryBytes(), 0u);
    EXPECT_LE(sample.MemoryBytes(), limit);
    const auto read = ReadAll(sample);
    for (std::size_t part = 0; part < parts; ++part) {
        // Every part in memory and in its work file.
        EXPECT_TRUE(std::filesystem::exists(dir.File("Work" + std::to_string(part + 1)))) << part;
        const std::size_t from = part * rows / parts * kWidth, count = rows / parts * kWidth;
        ASSERT_EQ(read[part].size(), count) << part;
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_TRUE(SameBits(read[part][i], values[from + i])) << "part " << part << " value " << i;
    }
}

TEST(FittedSampleTest, DecimalsOfADataFileTakeAFractionOfTheirDoubles) {
    // Nine columns as LOGIT keeps them: the weight of an unweighted case
    // with its outcome's sign, then eight fields of two places.
    TempDir dir;
    const std::size_t rows = 20000, width = 9;
    FittedSample sample;
    sample.Start(width, 1, std::size_t{1} << 30, dir.File("Work"));
    std::vector<double> row(width);
    for (std::size_t r = 0; r < rows; ++r) {
        row[0] = r % 3 == 0 ? -1 : 1;
        for (std::size_t c = 1; c < width; ++c)
            // As a field's text reads: the nearest double to the decimal.
            row[c] = static_cast<double>((r * 7919 + c * 104729) % 20000 + c * 1000) / 100;
        ASSERT_TRUE(sample.Add(0, row.data()));
    }
    ASSERT_TRUE(sample.Finish());
    EXPECT_EQ(sample.FileBlocks(), 0u);
    // A byte for the weight and two for each field, and the blocks' headings.
    EXPECT_LT(sample.MemoryBytes(), rows * (1 + 2 * 8) + 5 * (8 + 16 * width) + 5 * 8 * width);
    EXPECT_LT(sample.MemoryBytes() * 4, rows * width * sizeof(double));
}

TEST(FittedSampleTest, AValueThatIsNoShortDecimalCostsOnlyItsOwnBlock) {
    // A mean put in for a missing value in the first block (a decimal of 13
    // places): that block's column is kept as doubles, the blocks after it
    // as whole numbers of two places again.
    TempDir dir;
    const std::size_t rows = 8 * 1024, width = 2;
    FittedSample sample;
    sample.Start(width, 1, std::size_t{1} << 30, dir.File("Work"), 1024);
    for (std::size_t r = 0; r < rows; ++r) {
        const double row[2] = {1, r == 5 ? 42.0833333333333 : static_cast<double>(r % 5000) / 100};
        ASSERT_TRUE(sample.Add(0, row));
    }
    ASSERT_TRUE(sample.Finish());
    // The first block's doubles, then two bytes a value.
    EXPECT_LT(sample.MemoryBytes(), 1024 * 8 + rows * 3 + 8 * (8 + 16 * width + 16));
    const auto read = ReadAll(sample);
    ASSERT_EQ(read[0].size(), rows * width);
    EXPECT_TRUE(SameBits(read[0][5 * width + 1], 42.0833333333333));
}

TEST(FittedSampleTest, AStoppedReadAndALostWorkFile) {
    TempDir dir;
    const std::vector<double> values = SampleRows(200);
    FittedSample sample;
    sample.Start(kWidth, 1, 0, dir.File("Work"), 50);
    for (std::size_t r = 0; r < 200; ++r)
        ASSERT_TRUE(sample.Add(0, values.data() + r * kWidth));
    ASSERT_TRUE(sample.Finish());
    ASSERT_EQ(sample.FileBlocks(), 4u);
    // A reader that stops after two blocks gets no third; the read is no failure.
    int blocks = 0;
    std::string error;
    EXPECT_TRUE(sample.Read(
        0, [&](const double* const*, std::size_t) { return ++blocks < 2; }, error));
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(error, "");
    // A work file cut short, then gone.
    const std::string path = dir.File("Work1");
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 8);
    blocks = 0;
    EXPECT_FALSE(sample.Read(
        0, [&](const double* const*, std::size_t) { return ++blocks > 0; }, error));
    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(error, "The work file " + path + " could not be read.");
    std::filesystem::remove(path);
    error.clear();
    EXPECT_FALSE(sample.Read(
        0, [&](const double* const*, std::size_t) { return true; }, error));
    EXPECT_EQ(error, "The work file " + path + " could not be read.");
}

} // namespace
