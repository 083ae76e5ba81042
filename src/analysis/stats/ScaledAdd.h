#pragma once
// row[j] += a * x[j] for j below n, four elements at a time (two and one at
// the end): each element gets the same product and sum as in a plain loop,
// so the sums do not change by a bit. Always inlined, so that a caller built
// for wider vectors (ORVALIS_AVX2_CLONES) gets them here too.

#include <cstddef>
#include <cstring>

namespace stats {

[[gnu::always_inline]] inline void AddScaled(double* row, double a, const double* x, std::size_t n) {
    using Quad = double __attribute__((vector_size(32)));
    using Pair = double __attribute__((vector_size(16)));
    std::size_t j = 0;
    if (n >= 4) {
        const Quad scale = {a, a, a, a};
        for (; j + 4 <= n; j += 4) {
            Quad sums, values;
            std::memcpy(&sums, row + j, sizeof sums);
            std::memcpy(&values, x + j, sizeof values);
            sums += scale * values;
            std::memcpy(row + j, &sums, sizeof sums);
        }
    }
    if (j + 2 <= n) {
        const Pair scale = {a, a};
        Pair sums, values;
        std::memcpy(&sums, row + j, sizeof sums);
        std::memcpy(&values, x + j, sizeof values);
        sums += scale * values;
        std::memcpy(row + j, &sums, sizeof sums);
        j += 2;
    }
    if (j < n) row[j] += a * x[j];
}

} // namespace stats
