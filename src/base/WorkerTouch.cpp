#include "base/WorkerTouch.h"

#include <atomic>
#include <cassert>

namespace {
std::atomic<int64_t> touches{0};
std::atomic<const char*> lastTable{""};
} // namespace

void worker_touch_detail::Report(const char* table) {
    lastTable.store(table, std::memory_order_relaxed);
    touches.fetch_add(1, std::memory_order_relaxed);
    assert(!"a worker thread touched a program-wide table it has no binding of");
}

int64_t UnboundWorkerTouches() {
    return touches.load(std::memory_order_relaxed);
}

const char* LastUnboundWorkerTouch() {
    return lastTable.load(std::memory_order_relaxed);
}
