// pattern.cpp: symbolic passes of C = A*B by a marker array, plain and on B's pointer grid.
#include "core/pattern.h"

#include <algorithm>

#include "core/scratch.h"

namespace core {
namespace {

// Inputs of bond1_rowptr / bond1_colidx, by position in the call.
enum { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_rowptr_b, in_colidx_b, in_nnz };

// 1 <= x <= hi in one unsigned compare: x-1 wraps to a huge value for x < 1.
inline bool in_range(index x, std::uint64_t hi) { return static_cast<std::uint64_t>(x) - 1 < hi; }

// Walks every candidate (entry p of A's row i, entry q of B's row colidx_a(p)) in order and
// hands each column new to row i to the output: out.row(i) before row i, out.add(c) per new
// column. out.fits(k) tells whether k more columns surely fit; out.full() whether none does.
// marker[m]: last row that reached each column, zero at start; row numbers only grow, so it
// is never cleared between rows.
//
// Checked, a row of B is tested the first time the product reaches it (its range inside
// colidx_b, each column in 1..m, room for each store) and marked in seen[rows of B]; later
// visits, the bulk of the work, run the plain loop. Testing every candidate instead costs a
// third more time (bench_pattern).
template <bool checked, class Out>
status walk(index n, index m, index_in ap, index_in aj, index_in bp, index_in bj, Out& out)
{
    const index rows_b = bp.n > 0 ? bp.n - 1 : 0;
    const std::uint64_t cols = m > 0 ? static_cast<std::uint64_t>(m) : 0;
    scratch marker_s, seen_s;
    if (!marker_s.alloc({m})) return out_of_memory();
    if (checked && !seen_s.alloc({(rows_b + 7) / 8})) return out_of_memory();
    index* marker = marker_s.data();
    unsigned char* seen = reinterpret_cast<unsigned char*>(seen_s.data());

    for (index i = 1; i <= n; i++) {
        out.row(i);
        const index pa = ap.p[i - 1], pe = ap.p[i];  // A's row i: entries pa .. pe-1
        if (pe <= pa) continue;
        if (checked && (pa < 1 || pe > aj.n + 1))
            return bad_range(in_rowptr_a, i, pa, pe - 1, in_colidx_a, aj.n);
        for (index p = pa; p < pe; p++) {
            const index j = aj.p[p - 1];
            if (checked && !in_range(j, static_cast<std::uint64_t>(rows_b)))
                return bad_value(in_colidx_a, p, j, 1, rows_b, "a row of B");
            const index qa = bp.p[j - 1], qe = bp.p[j];  // B's row j: entries qa .. qe-1
            if (qe <= qa) continue;
            if (checked && (!seen[j - 1] || !out.fits(qe - qa))) {
                if (!seen[j - 1]) {
                    if (qa < 1 || qe > bj.n + 1)
                        return bad_range(in_rowptr_b, j, qa, qe - 1, in_colidx_b, bj.n);
                    seen[j - 1] = 1;
                }
                for (index q = qa; q < qe; q++) {
                    const index c = bj.p[q - 1];
                    if (!in_range(c, cols)) return bad_value(in_colidx_b, q, c, 1, m, "a column of C");
                    if (marker[c - 1] < i) {
                        if (out.full()) return too_many(in_nnz, out.room(), "the product");
                        marker[c - 1] = i;
                        out.add(c);
                    }
                }
                continue;
            }
            for (index q = qa; q < qe; q++) {
                const index c = bj.p[q - 1];
                if (marker[c - 1] < i) {
                    marker[c - 1] = i;
                    out.add(c);
                }
            }
        }
    }
    return {};
}

// Row pass output: counts the new columns, stores each row's start.
struct count_rows {
    index* rowptr;
    index t = 1;  // position of the next entry of C
    void row(index i) { rowptr[i - 1] = t; }
    void add(index) { t++; }
    static bool fits(index) { return true; }
    static bool full() { return false; }
    static index room() { return 0; }
};

// Column pass output: stores the new columns from the front of colidx[len].
struct store_columns {
    index* colidx;
    index len;
    index pos = 0;  // entries stored so far
    static void row(index) {}
    void add(index c) { colidx[pos++] = c; }
    bool fits(index k) const { return len - pos >= k; }
    bool full() const { return pos == len; }
    index room() const { return len; }
};

template <bool checked>
status rowptr_pass(index n, index m, index_in ap, index_in aj, index_in bp, index_in bj,
                   index_out cp)
{
    const std::uint64_t need = std::max<std::uint64_t>(rows_plus_one(n), 1);  // L >= 1 even for n < 0
    if (checked && static_cast<std::uint64_t>(cp.n) < need)
        return short_array(in_rowptr_a, cp.n, need, "rows", "n+1");
    if (checked && static_cast<std::uint64_t>(ap.n) < need)
        return short_array(in_rowptr_a, ap.n, need, "elements", "n+1");
    count_rows out{cp.p};
    status s = walk<checked>(n, m, ap, aj, bp, bj, out);
    if (s) cp.p[cp.n - 1] = out.t;  // the total goes to the output's own last element
    return s;
}

template <bool checked>
status colidx_pass(index n, index m, index_in ap, index_in aj, index_in bp, index_in bj,
                   index_out cj)
{
    if (checked && static_cast<std::uint64_t>(ap.n) < rows_plus_one(n))
        return short_array(in_rowptr_a, ap.n, rows_plus_one(n), "elements", "n+1");
    store_columns out{cj.p, cj.n};
    return walk<checked>(n, m, ap, aj, bp, bj, out);
}

// Inputs of the grid passes: B's grid takes the place of B's rowptr.
constexpr int in_blkptr_b = in_rowptr_b;

// Row j of B's grid, before its first use: every block's range inside colidx_b, every column of
// those ranges in 1..m.
status check_grid_row(index j, index nblk, index_in bp, index rows_b, index_in bj, index m)
{
    const std::uint64_t cols = m > 0 ? static_cast<std::uint64_t>(m) : 0;
    for (index c = 1; c <= nblk; c++) {
        const index qa = bp.p[(c - 1) * rows_b + j - 1], qe = bp.p[c * rows_b + j - 1];
        if (qe <= qa) continue;
        if (qa < 1 || qe > bj.n + 1) return bad_range(in_blkptr_b, j, qa, qe - 1, in_colidx_b, bj.n);
        for (index q = qa; q < qe; q++)
            if (!in_range(bj.p[q - 1], cols))
                return bad_value(in_colidx_b, q, bj.p[q - 1], 1, m, "a column of C");
    }
    return {};
}

// Walks rows i = 1..n of A, blocks c = 1..nblk of each, and every candidate (entry p of A's row
// i, entry q of block c of B's row colidx_a(p)) in order, handing each column new to block c of
// row i to the output: out.block(i, c) before the block, out.add(col) per new column,
// out.row_end(i) after the row, and out.skip_row(i) for a row that has no candidates to walk.
// out.fits(k) tells whether k more columns surely fit; out.full() whether none does.
//
// marker[m]: the tag of the last (row, block) that reached each column, zero at start. The tag
// grows by one with every block walked, so it is larger than every tag of an earlier block or
// row and the marker is never cleared. `cleared` is the first design instead: the tag is the
// block number, which restarts at every row, so the marker is zeroed at every row of A.
//
// Each row of A is checked before its blocks: its range inside colidx_a, each entry a row of B,
// and each row of B the first time it is selected (check_grid_row; all of its blocks, since every
// block of a selected row is walked), marked in seen[rows of B]. The blocks then run the plain
// loop, but for the column pass's room test.
template <bool cleared, class Out>
status walk_grid(index n, index m, index nblk, index_in ap, index_in aj, index_in bp, index rows_b,
                 index_in bj, Out& out)
{
    const std::uint64_t rows = rows_b > 0 ? static_cast<std::uint64_t>(rows_b) : 0;
    if (nblk > 0) {  // the grid is read at (j, c) for j <= rows_b, c <= nblk+1
        std::uint64_t need = 0;
        if (__builtin_mul_overflow(rows, static_cast<std::uint64_t>(nblk) + 1, &need))
            need = UINT64_MAX;
        if (need > static_cast<std::uint64_t>(bp.n))
            return short_array(in_blkptr_b, bp.n, need, "elements", "rows of B times nblk+1");
    }
    scratch marker_s, seen_s;
    if (!marker_s.alloc({m})) return out_of_memory();
    if (nblk > 0 && !seen_s.alloc({rows_b / 8 + 1})) return out_of_memory();
    index* marker = marker_s.data();
    unsigned char* seen = reinterpret_cast<unsigned char*>(seen_s.data());

    index tag = 0;
    for (index i = 1; i <= n; i++) {
        if (cleared) std::fill_n(marker, marker_s.size(), index{0});
        const index pa = ap.p[i - 1], pe = ap.p[i];  // A's row i: entries pa .. pe-1
        if (pe <= pa || nblk < 1) {
            out.skip_row(i);
            continue;
        }
        if (pa < 1 || pe > aj.n + 1) return bad_range(in_rowptr_a, i, pa, pe - 1, in_colidx_a, aj.n);
        for (index p = pa; p < pe; p++) {
            const index j = aj.p[p - 1];
            if (!in_range(j, rows)) return bad_value(in_colidx_a, p, j, 1, rows_b, "a row of B");
            if (seen[j - 1]) continue;
            const status s = check_grid_row(j, nblk, bp, rows_b, bj, m);
            if (!s) return s;
            seen[j - 1] = 1;
        }
        for (index c = 1; c <= nblk; c++) {
            out.block(i, c);
            tag = cleared ? c : tag + 1;
            const index* first = bp.p + (c - 1) * rows_b;  // column c of B's grid: block starts
            const index* end = first + rows_b;             // column c+1: block ends
            for (index p = pa; p < pe; p++) {
                const index j = aj.p[p - 1];
                const index qa = first[j - 1], qe = end[j - 1];  // block c of B's row j: qa .. qe-1
                if (qe <= qa) continue;
                if (!out.fits(qe - qa)) {
                    for (index q = qa; q < qe; q++) {
                        const index col = bj.p[q - 1];
                        if (marker[col - 1] < tag) {
                            if (out.full()) return too_many(in_nnz, out.room(), "the product");
                            marker[col - 1] = tag;
                            out.add(col);
                        }
                    }
                    continue;
                }
                for (index q = qa; q < qe; q++) {
                    const index col = bj.p[q - 1];
                    if (marker[col - 1] < tag) {
                        marker[col - 1] = tag;
                        out.add(col);
                    }
                }
            }
        }
        out.row_end(i);
    }
    return {};
}

// Grid row pass output: counts the new columns; stores each block's start and each row's end.
struct count_grid {
    index* blkptr;  // C's grid, column-major with `rows` rows and nblk+1 columns
    index rows, nblk;
    index t = 1;  // position of the next entry of C
    index& at(index i, index c) const { return blkptr[(c - 1) * rows + i - 1]; }
    void block(index i, index c) { at(i, c) = t; }
    void row_end(index i) { at(i, nblk + 1) = t; }
    void skip_row(index i)
    {
        for (index c = 1; c <= nblk + 1; c++) at(i, c) = t;
    }
    void add(index) { t++; }
    static bool fits(index) { return true; }
    static bool full() { return false; }
    static index room() { return 0; }
};

// Grid column pass output: the plain one; blocks and rows leave no mark in colidx.
struct store_grid_columns : store_columns {
    static void block(index, index) {}
    static void row_end(index) {}
    static void skip_row(index) {}
};

template <bool cleared>
status rowptr_grid_pass(index n, index m, index nblk, index_in ap, index_in aj, index_in bp,
                        index rows_b, index_in bj, index_out cp)
{
    const std::uint64_t need = std::max<std::uint64_t>(rows_plus_one(n), 1);  // L >= 1: C has L-1 rows
    if (static_cast<std::uint64_t>(ap.n) < need)
        return short_array(in_rowptr_a, ap.n, need, "elements", "n+1");
    if (nblk < 0 && n > 0)  // no column for the rows' ends
        return short_array(in_blkptr_b, nblk + 1, 1, "columns", "nblk+1");
    const index rows_c = nblk < 0 ? 0
                                  : static_cast<index>(static_cast<std::uint64_t>(cp.n) /
                                                       (static_cast<std::uint64_t>(nblk) + 1));
    if (rows_c < n) return short_array(in_rowptr_a, rows_c + 1, rows_plus_one(n), "rows", "n+1");
    count_grid out{cp.p, rows_c, nblk};
    return walk_grid<cleared>(n, m, nblk, ap, aj, bp, rows_b, bj, out);
}

template <bool cleared>
status colidx_grid_pass(index n, index m, index nblk, index_in ap, index_in aj, index_in bp,
                        index rows_b, index_in bj, index_out cj)
{
    if (static_cast<std::uint64_t>(ap.n) < rows_plus_one(n))
        return short_array(in_rowptr_a, ap.n, rows_plus_one(n), "elements", "n+1");
    store_grid_columns out{{cj.p, cj.n}};
    return walk_grid<cleared>(n, m, nblk, ap, aj, bp, rows_b, bj, out);
}

}  // namespace

status bond1_rowptr(index n, index m, index_in rowptr_a, index_in colidx_a, index_in rowptr_b,
                    index_in colidx_b, index_out rowptr_c)
{
    return rowptr_pass<true>(n, m, rowptr_a, colidx_a, rowptr_b, colidx_b, rowptr_c);
}

status bond1_colidx(index n, index m, index_in rowptr_a, index_in colidx_a, index_in rowptr_b,
                    index_in colidx_b, index_out colidx_c)
{
    return colidx_pass<true>(n, m, rowptr_a, colidx_a, rowptr_b, colidx_b, colidx_c);
}

status bond1_rowptr_unchecked(index n, index m, index_in rowptr_a, index_in colidx_a,
                              index_in rowptr_b, index_in colidx_b, index_out rowptr_c)
{
    return rowptr_pass<false>(n, m, rowptr_a, colidx_a, rowptr_b, colidx_b, rowptr_c);
}

status bond1_colidx_unchecked(index n, index m, index_in rowptr_a, index_in colidx_a,
                              index_in rowptr_b, index_in colidx_b, index_out colidx_c)
{
    return colidx_pass<false>(n, m, rowptr_a, colidx_a, rowptr_b, colidx_b, colidx_c);
}

status bond1_rowptr_grid(index n, index m, index nblk, index_in rowptr_a, index_in colidx_a,
                         index_in blkptr_b, index rows_b, index_in colidx_b, index_out blkptr_c)
{
    return rowptr_grid_pass<false>(n, m, nblk, rowptr_a, colidx_a, blkptr_b, rows_b, colidx_b,
                                   blkptr_c);
}

status bond1_colidx_grid(index n, index m, index nblk, index_in rowptr_a, index_in colidx_a,
                         index_in blkptr_b, index rows_b, index_in colidx_b, index_out colidx_c)
{
    return colidx_grid_pass<false>(n, m, nblk, rowptr_a, colidx_a, blkptr_b, rows_b, colidx_b,
                                   colidx_c);
}

status bond1_rowptr_grid_cleared(index n, index m, index nblk, index_in rowptr_a,
                                 index_in colidx_a, index_in blkptr_b, index rows_b,
                                 index_in colidx_b, index_out blkptr_c)
{
    return rowptr_grid_pass<true>(n, m, nblk, rowptr_a, colidx_a, blkptr_b, rows_b, colidx_b,
                                   blkptr_c);
}

status bond1_colidx_grid_cleared(index n, index m, index nblk, index_in rowptr_a,
                                 index_in colidx_a, index_in blkptr_b, index rows_b,
                                 index_in colidx_b, index_out colidx_c)
{
    return colidx_grid_pass<true>(n, m, nblk, rowptr_a, colidx_a, blkptr_b, rows_b, colidx_b,
                                   colidx_c);
}

}  // namespace core
