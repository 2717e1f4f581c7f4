// pattern_reference.h: the compressed-row type, the product pattern by definition, random tensors.
//
// For the tests, the benchmarks and the fuzz targets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace ref {

using index = std::int64_t;

struct csr {
    std::vector<index> rowptr, colidx;  // rowptr[rows+1], colidx[nnz], 1-based
    index rows() const { return static_cast<index>(rowptr.size()) - 1; }
};

// Rows of C = A*B: distinct columns in order of first discovery, by the definition.
inline std::vector<std::vector<index>> product_rows(const csr& a, const csr& b)
{
    std::vector<std::vector<index>> c(static_cast<std::size_t>(a.rows()));
    for (index i = 0; i < a.rows(); i++)
        for (index p = a.rowptr[i]; p < a.rowptr[i + 1]; p++) {
            const index j = a.colidx[p - 1];
            for (index q = b.rowptr[j - 1]; q < b.rowptr[j]; q++) {
                const index col = b.colidx[q - 1];
                auto& row = c[static_cast<std::size_t>(i)];
                if (std::find(row.begin(), row.end(), col) == row.end()) row.push_back(col);
            }
        }
    return c;
}

inline csr product(const csr& a, const csr& b)
{
    csr c{{1}, {}};
    for (const auto& row : product_rows(a, b)) {
        c.colidx.insert(c.colidx.end(), row.begin(), row.end());
        c.rowptr.push_back(static_cast<index>(c.colidx.size()) + 1);
    }
    return c;
}

// The marker loop of C = A*B alone, trusting A and B entirely (columns in 1..m): row(i) before
// row i, add(col) for each column new to it. What the kernels do, less their checks.
template <class Row, class Add>
void marker_walk(index m, const csr& a, const csr& b, Row row, Add add)
{
    std::vector<index> marker(static_cast<std::size_t>(std::max<index>(m, 0)));  // last row reaching each column
    const index *ap = a.rowptr.data(), *aj = a.colidx.data(), *bp = b.rowptr.data(), *bj = b.colidx.data();
    for (index i = 1; i <= a.rows(); i++) {
        row(i);
        for (index p = ap[i - 1]; p < ap[i]; p++) {
            const index j = aj[p - 1];
            for (index q = bp[j - 1]; q < bp[j]; q++) {
                const index col = bj[q - 1];
                if (marker[static_cast<std::size_t>(col - 1)] < i) {
                    marker[static_cast<std::size_t>(col - 1)] = i;
                    add(col);
                }
            }
        }
    }
}

// Row pointers of C by the marker loop: rowptr[a.rows()+1].
inline void marker_rowptr(index m, const csr& a, const csr& b, index* rowptr)
{
    index t = 1;
    marker_walk(m, a, b, [&](index i) { rowptr[i - 1] = t; }, [&](index) { t++; });
    rowptr[a.rows()] = t;
}

// Column indices of C by the marker loop, from the front of colidx (room for all of them).
inline void marker_colidx(index m, const csr& a, const csr& b, index* colidx)
{
    index pos = 0;
    marker_walk(m, a, b, [](index) {}, [&](index col) { colidx[pos++] = col; });
}

// rows rows, each with 0 .. 2*per_row entries drawn from 1 .. cols (repeats allowed).
inline csr random_csr(std::mt19937_64& rng, index rows, index cols, index per_row)
{
    csr t{{1}, {}};
    std::uniform_int_distribution<index> len(0, 2 * per_row), col(1, std::max<index>(cols, 1));
    for (index i = 0; i < rows; i++) {
        const index k = cols > 0 ? len(rng) : 0;
        for (index e = 0; e < k; e++) t.colidx.push_back(col(rng));
        t.rowptr.push_back(static_cast<index>(t.colidx.size()) + 1);
    }
    return t;
}

}  // namespace ref
