#pragma once
// How the work of a function grows with the size of its input, measured as
// the processor time its thread spends on it. Comparing two runs on the same
// machine makes the figure independent of the machine's speed, of sanitizers
// and of other programs competing for the processor.

#include <cstddef>
#include <functional>

// Processor time (seconds) this thread spends running `work`; time spent
// waiting for the processor or for anything else does not count.
double ThreadCpuSeconds(const std::function<void()>& work);

// How much the work per unit of input grows when the input grows `factor`
// times: one run of `large` (on an input `factor` times the size of the one
// `small` works on) against `factor` runs of `small`, so that both cover the
// same amount of input. About 1 for a linear algorithm, about `factor` for a
// quadratic one. Build the inputs beforehand, and keep the large one small
// enough for the processor's caches (a few hundred kilobytes at most), or
// memory traffic weighs on it.
double WorkPerUnitGrowth(const std::function<void()>& small, const std::function<void()>& large,
                         size_t factor);
