// grid_reference.h: plain reference of the grid product pattern and random pointer grids, for the tests.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "tests/support/pattern_reference.h"

namespace ref {

// Element k (0-based) of v, for 1-based index arithmetic in signed integers.
template <class V>
auto& el(V& v, index k)
{
    return v[static_cast<std::size_t>(k)];
}

// A tensor whose rows are split into nblk blocks: blkptr[rows*(nblk+1)], column-major, 1-based;
// block c of row j is colidx entries at(j,c) .. at(j,c+1)-1.
struct gcsr {
    index rows = 0, nblk = 0;
    std::vector<index> blkptr, colidx;
    index& at(index j, index c) { return el(blkptr, (c - 1) * rows + j - 1); }
    index at(index j, index c) const { return el(blkptr, (c - 1) * rows + j - 1); }
};

// Blocks of C = A*B by the definition: blocks[i-1][c-1] holds the distinct columns of block c
// of the B rows that A's row i selects, in order of first discovery.
inline std::vector<std::vector<std::vector<index>>> grid_product_blocks(const csr& a, const gcsr& b)
{
    std::vector<std::vector<std::vector<index>>> blocks(static_cast<std::size_t>(a.rows()));
    for (index i = 1; i <= a.rows(); i++)
        for (index c = 1; c <= b.nblk; c++) {
            std::vector<index> cols;
            for (index p = el(a.rowptr, i - 1); p < el(a.rowptr, i); p++) {
                const index j = el(a.colidx, p - 1);
                for (index q = b.at(j, c); q < b.at(j, c + 1); q++) {
                    const index col = el(b.colidx, q - 1);
                    if (std::find(cols.begin(), cols.end(), col) == cols.end()) cols.push_back(col);
                }
            }
            el(blocks, i - 1).push_back(cols);
        }
    return blocks;
}

// C's grid (a.rows() rows, no gaps) and C's colidx, block after block, row after row.
inline gcsr grid_product(const csr& a, const gcsr& b)
{
    const auto blocks = grid_product_blocks(a, b);
    gcsr c{a.rows(), b.nblk, std::vector<index>(static_cast<std::size_t>(a.rows() * (b.nblk + 1))), {}};
    for (index i = 1; i <= a.rows(); i++) {
        for (index k = 1; k <= b.nblk; k++) {
            c.at(i, k) = static_cast<index>(c.colidx.size()) + 1;
            const auto& cols = el(el(blocks, i - 1), k - 1);
            c.colidx.insert(c.colidx.end(), cols.begin(), cols.end());
        }
        c.at(i, b.nblk + 1) = static_cast<index>(c.colidx.size()) + 1;
    }
    return c;
}

// The grid of a plain tensor with nblk = 1: column 1 is rowptr(1..R), column 2 rowptr(2..R+1).
inline gcsr one_block(const csr& b)
{
    gcsr g{b.rows(), 1, std::vector<index>(b.rowptr.begin(), b.rowptr.end() - 1), b.colidx};
    g.blkptr.insert(g.blkptr.end(), b.rowptr.begin() + 1, b.rowptr.end());
    return g;
}

// Each row of b cut at random places into nblk adjacent blocks that cover it.
inline gcsr split_rows(std::mt19937_64& rng, const csr& b, index nblk)
{
    gcsr g{b.rows(), nblk, std::vector<index>(static_cast<std::size_t>(b.rows() * (nblk + 1))), b.colidx};
    for (index j = 1; j <= b.rows(); j++) {
        const index first = el(b.rowptr, j - 1), end = el(b.rowptr, j);
        std::uniform_int_distribution<index> cut(first, end);
        std::vector<index> cuts(static_cast<std::size_t>(nblk + 1));
        for (auto& x : cuts) x = cut(rng);
        cuts.front() = first;
        cuts.back() = end;  // with nblk = 0 the one column is unused
        std::sort(cuts.begin(), cuts.end());
        for (index c = 1; c <= nblk + 1; c++) g.at(j, c) = el(cuts, c - 1);
    }
    return g;
}

// rows rows of nblk blocks that lie anywhere in a colidx of nnz entries drawn from 1 .. cols:
// blocks that overlap, leave gaps, repeat columns, or are empty with their end below the start.
inline gcsr loose_grid(std::mt19937_64& rng, index rows, index nblk, index nnz, index cols)
{
    gcsr g{rows, nblk, std::vector<index>(static_cast<std::size_t>(rows * (nblk + 1))), {}};
    std::uniform_int_distribution<index> col(1, std::max<index>(cols, 1)), pos(1, nnz + 1), len(-2, 4);
    for (index e = 0; e < nnz; e++) g.colidx.push_back(col(rng));
    for (index j = 1; j <= rows; j++) {
        // Column c+1 is both the end of block c and the start of block c+1: a step back makes
        // block c empty and block c+1 overlap an earlier one. Pointers stay in 1 .. nnz+1.
        index start = pos(rng);
        for (index c = 1; c <= nblk + 1; c++) {
            g.at(j, c) = start;
            start = std::clamp<index>(start + len(rng), 1, nnz + 1);
        }
    }
    return g;
}

}  // namespace ref
