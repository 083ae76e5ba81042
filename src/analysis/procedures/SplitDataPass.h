#pragma once

// One counting pass over a data file made by several threads at once, each
// reading its own run of whole records, for procedures whose counts add up:
// each part counts into a counter of its own, and the caller merges the
// counters of the parts that hold data in part order afterwards, so that
// what is found first in the file still comes first.

#include <cstdint>
#include <functional>
#include <string>

#include "study/DataFileReader.h"

struct SplitDataPassHooks {
    // Asked on the calling thread now and then; true stops every part.
    std::function<bool()> stopRequested;
    // Records read so far by all parts together, on the calling thread.
    std::function<void(int64_t records)> progress;
    int64_t progressEvery = 65536;
};

struct SplitDataPassResult {
    // The parts whose records are data: those before and including the
    // first one that met the end mark. Merge the counters of parts
    // 0 .. UsedParts - 1 only.
    int UsedParts = 0;
    bool Stopped = false;
    bool Failed = false;
    std::string ErrorMessage; // the file could not be opened or read
};

// How many parts a file of `bytes` is read in on this machine: a part for
// every 16 MiB, no more than the processors this process may run on, at
// most four.
// The processors this process may run on: a run pinned to one core (taskset,
// a container's share) gains nothing from more threads, only their copies of
// the counters and the merging.
uint64_t UsableProcessors();

int SplitDataPassParts(uint64_t bytes);

// Makes SplitDataPassParts give `parts` for any file (0: back to the rule
// above), so that tests split their small studies.
void ForceSplitDataPassParts(int parts);

// Reads `path` in at most `parts` parts (0: as many as SplitDataPassParts
// gives for the file's size). count(part, reader) is called once
// for each part with a reader open on that part's records (on a thread of its
// own when there are several parts, on the calling thread when one) and reads
// them with reader.Next(); it must touch nothing but its own part's state.
// `partsMade` is told how many parts there are before any count starts.
SplitDataPassResult RunSplitDataPass(const std::string& path, int parts,
                                     const std::function<void(int partCount)>& partsMade,
                                     const std::function<void(int part, DataFileReader& reader)>& count,
                                     const SplitDataPassHooks& hooks);
