#pragma once
// A simple random sample of a data file's records, in their file order,
// written to a new data file (sequential selection sampling: each record is
// taken with probability wanted / left, so exactly the requested number is
// taken in one forward pass).

#include <cstdint>
#include <random>
#include <string>

#include "base/TaskControl.h"

// The generator of samples and random tables: seeded by the user for a
// repeatable sample, otherwise from the operating system's random source.
class SampleGenerator {
public:
    explicit SampleGenerator(uint64_t seed) : engine_(seed) {}
    // A seed from the operating system's random source.
    static uint64_t FreshSeed();
    // Uniform in [0, 1).
    double Next() { return std::generate_canonical<double, 53>(engine_); }
    // Uniform whole number in [low, high].
    int64_t Between(int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(engine_);
    }

private:
    std::mt19937_64 engine_;
};

// Whether the next record is taken when `still` records are wanted of the
// `left` not yet passed: with probability still / left (no draw once they
// are equal).
bool TakeRecord(int64_t left, int64_t still, SampleGenerator& generator);

// The number of records of a data file (a Ctrl-Z ends the data).
bool CountRecords(const std::string& path, int64_t& count, std::string& message);

struct SelectionOutcome {
    bool Ok = false;
    std::string Message;
    int64_t Written = 0;
};

// Copies `wanted` records of `inputPath` (which holds `records` records),
// chosen at random, to `newPath`. Refuses a new file that is the input.
SelectionOutcome SelectRandomRecords(const std::string& inputPath, int64_t records, int64_t wanted,
                                     const std::string& newPath, SampleGenerator& generator,
                                     TaskControl& control);

// "File creation was successful." ... " records.".
std::string SelectionMessage(int64_t written);
