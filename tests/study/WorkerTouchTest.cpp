#include "base/WorkerTouch.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "base/ThreadBound.h"
#include "study/CodebookTables.h"

namespace {

// Touches Codebook() on a thread of its own, marked as a worker or not, with
// or without a codebook bound to it.
void TouchOnThread(bool worker, bool bound) {
    std::thread([&] {
        CodebookTables own;
        if (worker && bound) {
            const WorkerThreadMark mark;
            const ThreadBinding<CodebookTables> binding(own);
            Codebook().VarCount = 3;
        } else if (worker) {
            const WorkerThreadMark mark;
            (void)Codebook().VarCount;
        } else {
            (void)Codebook().VarCount;
        }
    }).join();
}

} // namespace

TEST(WorkerTouch, AWorkerWithItsOwnTablesOrAnOrdinaryThreadIsNotCounted) {
    const int64_t before = UnboundWorkerTouches();
    TouchOnThread(true, true);
    TouchOnThread(false, false);
    (void)Codebook().VarCount;
    EXPECT_EQ(UnboundWorkerTouches(), before);
}

#ifdef NDEBUG
TEST(WorkerTouch, AWorkersTouchOfTheProgramWideCodebookIsCounted) {
    const int64_t before = UnboundWorkerTouches();
    TouchOnThread(true, false);
    EXPECT_EQ(UnboundWorkerTouches(), before + 1);
    EXPECT_EQ(std::string(LastUnboundWorkerTouch()), "Codebook()");
}
#else
TEST(WorkerTouchDeathTest, AWorkersTouchOfTheProgramWideCodebookStopsADebugBuild) {
    EXPECT_DEATH(TouchOnThread(true, false), "program-wide table");
}
#endif
