// pattern.cpp: symbolic passes of C = A*B by a marker array, plain and on B's pointer grid.
#include "core/pattern.h"

#include <algorithm>
#include <type_traits>

#include "core/scratch.h"

namespace core {
namespace {

// B as the walk sees it: nblk blocks a row; block c of row j is entries
// ptr[(c-1)*ld + j-1] .. ptr[(c-1)*ld + j-1 + ld] - 1 of colidx. The plain product is one block
// with ld = 1 (rowptr(j) .. rowptr(j+1)-1); a grid has ld = rows.
struct blocks_of_b {
    index_in ptr, colidx;
    index rows, nblk, ld;
};

blocks_of_b blocks_of(const tensor_in& b) { return {b.rowptr, b.colidx, b.rows(), 1, 1}; }
blocks_of_b blocks_of(const grid_in& b) { return {b.blkptr, b.colidx, b.rows, b.nblk, b.rows}; }

// Row j of B, all of its blocks: each range inside colidx, each column of it in 1..m.
status check_row(index j, const blocks_of_b& b, index m)
{
    for (index c = 1; c <= b.nblk; c++) {
        const index qa = b.ptr.p[(c - 1) * b.ld + j - 1], qe = b.ptr.p[c * b.ld + j - 1];
        if (qe <= qa) continue;
        if (qa < 1 || qe > b.colidx.n + 1) return bad_range(b.ptr.arg, j, qa, qe - 1, b.colidx.arg, b.colidx.n);
        for (index q = qa; q < qe; q++)
            if (!in_range(b.colidx.p[q - 1], m))
                return bad_value(b.colidx.arg, q, b.colidx.p[q - 1], 1, m, "a column of C");
    }
    return {};
}

// Walks rows i = 1..n of A, blocks c = 1..nblk of each, and every candidate (entry p of A's row
// i, entry q of block c of B's row colidx_a(p)) in order, handing each column new to block c of
// row i to the output: out.row(i) before the row, out.block(i, c) before each block,
// out.add(col) per new column, out.row_end(i) after the row. out.fits(k) tells whether k more
// columns surely fit; out.full() whether none does, out.too_many() the fault then.
//
// marker[m]: the tag of the last block that reached each column, zero at start. The tag grows by
// one with every block walked, so it is larger than every earlier block's and the marker is
// never cleared.
//
// A row of B is checked once, the first time A selects it, and marked in seen[rows of B]; later
// visits, the bulk of the work, run the plain loop, so the checks cost little (bench_pattern
// sets the passes against an unchecked marker loop). The plain product checks a row's range
// when it first walks it and its columns as it walks them. With `ahead`, each row of A is
// checked before its blocks are walked, every newly selected row of B in all of its blocks
// (check_row): a grid row is reached once per block, in nblk separate passes over A's row, and
// so every pass runs the plain loop but for the room test.
template <bool ahead, class Out>
status walk(index n, index m, const tensor_in& a, const blocks_of_b& b, Out& out)
{
    const index *ap = a.rowptr.p, *aj = a.colidx.p, *bj = b.colidx.p;
    scratch marker_s, seen_s;
    if (!marker_s.alloc({m})) return out_of_memory();
    if (b.nblk > 0 && !seen_s.alloc({(b.rows + 7) / 8})) return out_of_memory();
    index* marker = marker_s.data();
    unsigned char* seen = reinterpret_cast<unsigned char*>(seen_s.data());

    index tag = 0;
    // Entries qa .. qe-1 of B's colidx into the current block; checked, each column's range and
    // each store's room are tested.
    auto mark = [&](index qa, index qe, auto checked) {
        for (index q = qa; q < qe; q++) {
            const index col = bj[q - 1];
            if (checked && !in_range(col, m)) return bad_value(b.colidx.arg, q, col, 1, m, "a column of C");
            if (marker[col - 1] < tag) {
                if (checked && out.full()) return out.too_many();
                marker[col - 1] = tag;
                out.add(col);
            }
        }
        return status{};
    };

    for (index i = 1; i <= n; i++) {
        out.row(i);
        const index pa = ap[i - 1];
        index pe = ap[i];  // A's row i: entries pa .. pe-1
        if (pe <= pa || b.nblk < 1) {
            pe = pa;  // nothing to walk; the row still gets its blocks' starts
        } else if (pa < 1 || pe > a.colidx.n + 1) {
            return bad_range(a.rowptr.arg, i, pa, pe - 1, a.colidx.arg, a.colidx.n);
        }
        if (ahead)
            for (index p = pa; p < pe; p++) {
                const index j = aj[p - 1];
                if (!in_range(j, b.rows)) return bad_value(a.colidx.arg, p, j, 1, b.rows, "a row of B");
                if (seen[j - 1]) continue;
                if (status s = check_row(j, b, m); !s) return s;
                seen[j - 1] = 1;
            }
        for (index c = 1; c <= b.nblk; c++) {
            out.block(i, c);
            tag++;
            const index first = (c - 1) * b.ld, end = first + b.ld;  // block c of row j: ptr[first+j-1], ptr[end+j-1]
            for (index p = pa; p < pe; p++) {
                const index j = aj[p - 1];
                if (!ahead && !in_range(j, b.rows)) return bad_value(a.colidx.arg, p, j, 1, b.rows, "a row of B");
                const index qa = b.ptr.p[first + j - 1], qe = b.ptr.p[end + j - 1];  // entries qa .. qe-1
                if (qe <= qa) continue;
                if (!ahead && !seen[j - 1]) {
                    if (qa < 1 || qe > b.colidx.n + 1)
                        return bad_range(b.ptr.arg, j, qa, qe - 1, b.colidx.arg, b.colidx.n);
                    seen[j - 1] = 1;
                    if (status s = mark(qa, qe, std::true_type{}); !s) return s;
                } else if (!out.fits(qe - qa)) {
                    if (status s = mark(qa, qe, std::true_type{}); !s) return s;
                } else {
                    mark(qa, qe, std::false_type{});
                }
            }
        }
        out.row_end(i);
    }
    return {};
}

// Row pass output: counts the new columns, stores each row's start.
struct count_rows {
    index* rowptr;
    index t = 1;  // position of the next entry of C
    void row(index i) { rowptr[i - 1] = t; }
    static void block(index, index) {}
    static void row_end(index) {}
    void add(index) { t++; }
    static bool fits(index) { return true; }
    static bool full() { return false; }
    static status too_many() { return {}; }  // never full
};

// Grid row pass output: counts the new columns; stores each block's start and each row's end.
struct count_grid {
    index* blkptr;  // C's grid, column-major with `rows` rows and nblk+1 columns
    index rows, nblk;
    index t = 1;  // position of the next entry of C
    index& at(index i, index c) const { return blkptr[(c - 1) * rows + i - 1]; }
    static void row(index) {}
    void block(index i, index c) { at(i, c) = t; }
    void row_end(index i) { at(i, nblk + 1) = t; }
    void add(index) { t++; }
    static bool fits(index) { return true; }
    static bool full() { return false; }
    static status too_many() { return {}; }  // never full
};

// Column pass output, plain and grid: stores the new columns from the front of colidx; rows and
// blocks leave no mark in it.
struct store_columns {
    index_out colidx;
    index pos = 0;  // entries stored so far
    static void row(index) {}
    static void block(index, index) {}
    static void row_end(index) {}
    void add(index c) { colidx.p[pos++] = c; }
    bool fits(index k) const { return colidx.n - pos >= k; }
    bool full() const { return pos == colidx.n; }
    status too_many() const { return core::too_many(colidx.arg, colidx.n, "the product"); }
};

// A's row pointers reach row n+1.
status check_rowptr(index n, const tensor_in& a)
{
    if (static_cast<std::uint64_t>(a.rowptr.n) < rows_plus_one(n))
        return short_array(a.rowptr.arg, a.rowptr.n, rows_plus_one(n), "elements", "n+1");
    return {};
}

// The grid's length against its rows and blocks: the walk reads it at (j, c) for j <= rows,
// c <= nblk+1, and the length is all that bounds those reads.
status check_grid(const grid_in& b)
{
    if (b.nblk < 1) return {};
    std::uint64_t need = 0;
    if (mul_overflow(static_cast<std::uint64_t>(std::max<index>(b.rows, 0)), static_cast<std::uint64_t>(b.nblk) + 1,
                     &need))
        need = UINT64_MAX;
    if (need > static_cast<std::uint64_t>(b.blkptr.n))
        return short_array(b.blkptr.arg, b.blkptr.n, need, "elements", "rows of B times nblk+1");
    return {};
}

}  // namespace

status bond1_rowptr(index n, index m, const tensor_in& a, const tensor_in& b, index_out rowptr_c)
{
    const std::uint64_t need = std::max<std::uint64_t>(rows_plus_one(n), 1);  // L >= 1 even for n < 0
    if (static_cast<std::uint64_t>(rowptr_c.n) < need)
        return short_array(rowptr_c.arg, rowptr_c.n, need, "rows", "n+1");
    if (static_cast<std::uint64_t>(a.rowptr.n) < need)
        return short_array(a.rowptr.arg, a.rowptr.n, need, "elements", "n+1");
    count_rows out{rowptr_c.p};
    const status s = walk<false>(n, m, a, blocks_of(b), out);
    if (s) rowptr_c.p[rowptr_c.n - 1] = out.t;  // the total goes to the output's own last element
    return s;
}

status bond1_colidx(index n, index m, const tensor_in& a, const tensor_in& b, index_out colidx_c)
{
    if (status s = check_rowptr(n, a); !s) return s;
    store_columns out{colidx_c};
    return walk<false>(n, m, a, blocks_of(b), out);
}

status bond1_rowptr_grid(index n, index m, const tensor_in& a, const grid_in& b, index_out blkptr_c)
{
    const std::uint64_t need = std::max<std::uint64_t>(rows_plus_one(n), 1);  // L >= 1: C has L-1 rows
    if (static_cast<std::uint64_t>(a.rowptr.n) < need)
        return short_array(a.rowptr.arg, a.rowptr.n, need, "elements", "n+1");
    const index nblk = b.nblk;
    if (nblk < 0 && n > 0)  // no column for the rows' ends
        return short_array(b.blkptr.arg, nblk + 1, 1, "columns", "nblk+1");
    const index rows_c = nblk < 0 ? 0
                                  : static_cast<index>(static_cast<std::uint64_t>(blkptr_c.n) /
                                                       (static_cast<std::uint64_t>(nblk) + 1));
    if (rows_c < n) return short_array(blkptr_c.arg, rows_c + 1, rows_plus_one(n), "rows", "n+1");
    if (status s = check_grid(b); !s) return s;
    count_grid out{blkptr_c.p, rows_c, nblk};
    return walk<true>(n, m, a, blocks_of(b), out);
}

status bond1_colidx_grid(index n, index m, const tensor_in& a, const grid_in& b, index_out colidx_c)
{
    if (status s = check_rowptr(n, a); !s) return s;
    if (status s = check_grid(b); !s) return s;
    store_columns out{colidx_c};
    return walk<true>(n, m, a, blocks_of(b), out);
}

}  // namespace core
