/*
 * Runs one counting callback over a data file, either on the calling thread or on one thread per
 * byte range of the file. A first reader opens the file, gives its size and finds the record
 * starts where it can be cut. With several parts each thread then opens its own range, while the
 * calling thread polls the hooks until all have finished. The parts share only the stop flag and
 * the finished count; everything else a thread writes sits in its own Part and is gathered after
 * the join.
 */
#include "analysis/procedures/SplitDataPass.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kPartBytes = uint64_t{16} << 20;
// More threads than this only wait on the memory.
constexpr uint64_t kMostParts = 4;
// Each part's reader says how far it is this often; the calling thread adds
// the figures up when it wakes.
constexpr int64_t kPartProgressEvery = 4096;
constexpr auto kPoll = std::chrono::milliseconds(20);

// 0 leaves the choice to the size rule in SplitDataPassParts.
std::atomic<int> gForcedParts{0};

// What one thread works on. Only `records` is read by the calling thread while the part runs,
// hence the atomic; the other members are looked at after the join.
struct Part {
    DataFileReader reader;
    bool opened = false;
    std::atomic<int64_t> records{0};
    std::exception_ptr error;
};

SplitDataPassResult Failure(const DataFileReader& reader) {
    SplitDataPassResult result;
    result.Failed = true;
    result.ErrorMessage = reader.ErrorMessage();
    return result;
}

// Takes the reader that is already open, so the file is not opened twice. The hooks go straight
// into the reader, and an exception from `count` reaches the caller unaided because no other
// thread is involved.
SplitDataPassResult RunWhole(DataFileReader& reader, const std::function<void(int)>& partsMade,
                             const std::function<void(int, DataFileReader&)>& count,
                             const SplitDataPassHooks& hooks) {
    partsMade(1);
    if (hooks.stopRequested) reader.SetStopHook(hooks.stopRequested);
    if (hooks.progress)
        reader.SetProgressHook([&hooks](const DataFileProgress& p) { hooks.progress(p.records); },
                               hooks.progressEvery);
    count(0, reader);
    SplitDataPassResult result;
    result.UsedParts = 1;
    result.Stopped = reader.Stopped();
    result.Failed = reader.Failed();
    if (result.Failed) result.ErrorMessage = reader.ErrorMessage();
    return result;
}

} // namespace

uint64_t UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<uint64_t>(count);
    }
    // hardware_concurrency may return 0 when the number is unknown, and a pass needs at least one
    // part.
    return std::max(1u, std::thread::hardware_concurrency());
}

void ForceSplitDataPassParts(int parts) {
    gForcedParts.store(std::max(parts, 0));
}

int SplitDataPassParts(uint64_t bytes) {
    // A forced number skips the clamp below, so it may exceed kMostParts.
    if (const int forced = gForcedParts.load(); forced > 0) return forced;
    const uint64_t processors = UsableProcessors();
    // With 8 processors, 10 MiB gives 0 and is raised to 1, 40 MiB gives 2, and 1 GiB gives
    // min(64, 8) = 8, cut to 4.
    return static_cast<int>(std::clamp<uint64_t>(std::min(bytes / kPartBytes, processors), 1, kMostParts));
}

// If the file cannot be opened or cut, the result comes back with UsedParts 0 and `partsMade` is
// not called.
SplitDataPassResult RunSplitDataPass(const std::string& path, int parts,
                                     const std::function<void(int partCount)>& partsMade,
                                     const std::function<void(int part, DataFileReader& reader)>& count,
                                     const SplitDataPassHooks& hooks) {
    DataFileReader whole;
    if (!whole.Open(path)) return Failure(whole);
    if (parts <= 0) parts = SplitDataPassParts(whole.Progress().totalBytes);
    std::vector<uint64_t> cuts;
    if (parts > 1 && !whole.RecordStarts(parts, cuts)) return Failure(whole);
    // Part k runs from cuts[k] to cuts[k + 1], so there is one cut more than parts. When no cuts
    // were asked for, this gives -1 and the whole file is read here.
    const int made = static_cast<int>(cuts.size()) - 1;
    if (made <= 1) return RunWhole(whole, partsMade, count, hooks);
    whole.Close();
    partsMade(made);

    std::vector<std::unique_ptr<Part>> pieces;
    for (int k = 0; k < made; ++k)
        pieces.push_back(std::make_unique<Part>());
    // A stop already asked for is seen by the parts from their start.
    std::atomic<bool> stop{hooks.stopRequested && hooks.stopRequested()};
    std::mutex mutex;
    std::condition_variable finishedOne;
    int finished = 0;

    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(made));
    try {
        for (int k = 0; k < made; ++k) {
            threads.emplace_back([&, k] {
                Part& part = *pieces[static_cast<size_t>(k)];
                const auto at = static_cast<size_t>(k);
                part.opened = part.reader.OpenRange(path, cuts[at], cuts[at + 1]);
                if (part.opened) {
                    part.reader.SetStopFlag(&stop);
                    part.reader.SetProgressHook(
                        [&part](const DataFileProgress& p) {
                            part.records.store(p.records, std::memory_order_relaxed);
                        },
                        kPartProgressEvery);
                    // An exception that left the thread's function would end the process. It is
                    // kept for the calling thread, and the other parts are stopped since their
                    // counts will not be used.
                    try {
                        count(k, part.reader);
                    } catch (...) {
                        part.error = std::current_exception();
                        stop.store(true);
                    }
                }
                {
                    // Reached also when the range could not be opened or the count threw;
                    // otherwise the calling thread would wait for this part forever. The lock
                    // keeps the change from falling between the waiter's test and its sleep.
                    std::lock_guard<std::mutex> lock(mutex);
                    ++finished;
                }
                finishedOne.notify_one();
            });
        }
    } catch (...) {
        // No thread for a part: the started ones are stopped and waited for.
        stop.store(true);
        // Destroying a thread that has not been joined ends the process, and these threads still
        // use the locals of this function.
        for (std::thread& thread : threads)
            thread.join();
        throw;
    }

    auto recordsSoFar = [&](int upTo) {
        int64_t records = 0;
        for (int k = 0; k < upTo; ++k)
            records += pieces[static_cast<size_t>(k)]->records.load(std::memory_order_relaxed);
        return records;
    };
    // The calling thread keeps asking for a stop and reporting progress until
    // every part is done.
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (finished < made) {
            finishedOne.wait_for(lock, kPoll);
            if (finished == made) break;
            // The hooks run without the lock, so a slow one does not hold up a part that is
            // finishing.
            lock.unlock();
            if (!stop.load() && hooks.stopRequested && hooks.stopRequested()) stop.store(true);
            if (hooks.progress) hooks.progress(recordsSoFar(made));
            lock.lock();
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    // When several parts threw, the exception of the earliest part in the file is the one passed
    // on.
    for (const auto& part : pieces)
        if (part->error) std::rethrow_exception(part->error);

    SplitDataPassResult result;
    result.UsedParts = made;
    // What follows the end mark is not data: if part 1 of 4 is the first to meet it, UsedParts
    // becomes 2 and parts 2 and 3 are left out.
    for (int k = 0; k < made; ++k)
        if (pieces[static_cast<size_t>(k)]->reader.EndMarkSeen()) {
            result.UsedParts = k + 1;
            break;
        }
    // A stop asked for while the parts read counts even when they were done
    // before it was seen.
    result.Stopped = stop.load() || (hooks.stopRequested && hooks.stopRequested());
    // A failure beyond the end mark does not count, and of several failures the first in file
    // order gives the message.
    for (int k = 0; k < result.UsedParts; ++k) {
        const DataFileReader& reader = pieces[static_cast<size_t>(k)]->reader;
        if (!result.Failed && (!pieces[static_cast<size_t>(k)]->opened || reader.Failed())) {
            result.Failed = true;
            result.ErrorMessage = reader.ErrorMessage();
        }
    }
    // Parts past the end mark are left out here, so this last figure can be lower than one
    // reported during the pass.
    if (hooks.progress && !result.Stopped) hooks.progress(recordsSoFar(result.UsedParts));
    return result;
}
