// workloads.h: the products the benchmarks run: a random product and a 2-D Laplacian squared.
//
// As the tests' compressed-row reference type.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/pattern_reference.h"

namespace bench {

using index = ref::index;
using ref::csr;

// rows rows with exactly per_row entries each, columns uniform in 1..cols.
inline csr random_csr(index rows, index cols, index per_row, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<index> col(1, cols);
    csr t{{1}, {}};
    t.colidx.reserve(static_cast<std::size_t>(rows * per_row));
    for (index i = 0; i < rows; i++) {
        for (index e = 0; e < per_row; e++) t.colidx.push_back(col(rng));
        t.rowptr.push_back(static_cast<index>(t.colidx.size()) + 1);
    }
    return t;
}

// Pattern of the 5-point Laplacian on a k-by-k grid: k*k rows and columns, up to 5 entries a row.
inline csr laplacian_2d(index k)
{
    csr t{{1}, {}};
    for (index y = 0; y < k; y++)
        for (index x = 0; x < k; x++) {
            const index r = y * k + x + 1;
            if (y > 0) t.colidx.push_back(r - k);
            if (x > 0) t.colidx.push_back(r - 1);
            t.colidx.push_back(r);
            if (x + 1 < k) t.colidx.push_back(r + 1);
            if (y + 1 < k) t.colidx.push_back(r + k);
            t.rowptr.push_back(static_cast<index>(t.colidx.size()) + 1);
        }
    return t;
}

// Candidates of A*B: for every entry of A, the entries of the B row it selects.
inline index candidates(const csr& a, const csr& b)
{
    index c = 0;
    for (index j : a.colidx) c += b.rowptr[static_cast<std::size_t>(j)] - b.rowptr[static_cast<std::size_t>(j - 1)];
    return c;
}

}  // namespace bench
