// pattern.cpp: symbolic passes of C = A*B by a marker array, plain and on B's pointer grid.
#include "core/pattern.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/ahead.h"
#include "core/blocks.h"
#include "core/scratch.h"

namespace core {

index pattern_threads_from = index{1} << 18;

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

// Asks for the pointers of the B block that entry p+16 of A selects and for the first entries
// of the one entry p+8 selects (core/ahead.h); first is the block's offset in b.ptr. The view is
// made afresh at every call from b, which the walk reads through a reference: one kept across
// the loop holds six more registers in the walk's hottest loop, and measured slower.
CORE_INLINE void fetch_ahead(const index* aj, index na, index p, const blocks_of_b& b, index first)
{
    const listed_rows block{aj, na, b.ptr.p + first, b.rows, b.colidx.n, b.ld};  // the B rows A's entries select
    fetch_pointers(block, p + 15);
    if (block.ld > 1) fetch_pointers(block.ends(), p + 15);  // a grid block ends a column further on
    index lo = 0, end = 0;
    if (fetched_range(block, p + 7, &lo, &end)) CORE_PREFETCH(b.colidx.p + lo - 1);
}

// A worker's scratch: marker[m], seen[rows of B] and the last tag given (see walk); a second
// walk with the same scratch goes on from there.
struct walk_scratch {
    scratch marker, seen;
    index tag = 0;
    stop_check stop;  // its budget, too, goes on from one walk to the next
    bool alloc(index m, const blocks_of_b& b, const run_opts& opts, bool caller)
    {
        stop = {opts, caller};
        return marker.alloc({m}) && (b.nblk < 1 || seen.alloc({(b.rows + 7) / 8}));
    }
    void release()
    {
        marker.release();
        seen.release();
    }
};

using pattern_blocks = row_blocks<walk_scratch>;

// Every block's walk scratch (row_blocks::alloc).
bool alloc_walks(pattern_blocks& blocks, index m, const blocks_of_b& b, const run_opts& opts)
{
    return blocks.alloc([&](const row_block& blk, walk_scratch& ws) { return ws.alloc(m, b, opts, blk.on_caller()); });
}

// Walks rows i = first..last-1 of A, blocks c = 1..nblk of each, and every candidate (entry p
// of A's row i, entry q of block c of B's row colidx_a(p)) in order, handing each column new to
// block c of row i to the output: out.row(i) before the row, out.block(i, c) before each block,
// out.add(col) per new column, out.row_end(i) after the row. The plain loop hands over every
// candidate instead, by out.put(col, fresh) with fresh telling whether the column is new, so
// that no branch hangs on the marker test. out.fits(k) tells whether k candidates surely fit
// that way; out.full() whether no new column does, out.too_many() the fault then.
//
// marker[m]: the tag of the last block that reached each column, zero at start. The tag grows by
// one with every block walked, so it is larger than every earlier block's and the marker is
// never cleared.
//
// A row of B is checked once, the first time A selects it, and marked in seen[rows of B]; later
// visits, the bulk of the work, run the plain loop, so the checks cost little (bench_pattern
// sets the passes against an unchecked marker loop). The plain product checks a row's range
// when it first walks it and its columns as it walks them. With check_first, each row of A is
// checked before its blocks are walked, every newly selected row of B in all of its blocks
// (check_row): a grid row is reached once per block, in nblk separate passes over A's row, and
// so every pass runs the plain loop but for the room test.
template <bool check_first, class Out>
CORE_INLINE status walk_rows(index first, index last, index m, const tensor_in& a, const blocks_of_b& b,
                             walk_scratch& ws, index& tag, Out& out)
{
    const index *ap = a.rowptr.p, *aj = a.colidx.p, *bj = b.colidx.p, na = a.colidx.n;
    index* marker = ws.marker.data();
    unsigned char* seen = reinterpret_cast<unsigned char*>(ws.seen.data());

    // Entries qa .. qe-1 of B's colidx into the current block; checked, each column's range and
    // each store's room are tested.
    auto mark_checked = [&](index qa, index qe) {
        for (index q = qa; q < qe; q++) {
            const index col = bj[q - 1];
            if (!in_range(col, m)) return bad_value(b.colidx.arg, q, col, 1, m, "a column of C");
            if (marker[col - 1] < tag) {
                if (out.full()) return out.too_many();
                marker[col - 1] = tag;
                out.add(col);
            }
        }
        return status{};
    };

    for (index i = first; i < last; i++) {
        out.row(i);
        const index pa = ap[i - 1];
        index pe = ap[i];  // A's row i: entries pa .. pe-1
        if (pe <= pa || b.nblk < 1) {
            pe = pa;  // nothing to walk; the row still gets its blocks' starts
        } else if (pa < 1 || pe > na + 1) {
            return bad_range(a.rowptr.arg, i, pa, pe - 1, a.colidx.arg, na);
        }
        if (check_first)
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
            const index bfirst = (c - 1) * b.ld, bend = bfirst + b.ld;  // block c of row j: ptr[bfirst+j-1], ptr[bend+j-1]
            for (index p = pa; p < pe; p++) {
                fetch_ahead(aj, na, p, b, bfirst);
                const index j = aj[p - 1];
                if (!check_first && !in_range(j, b.rows)) return bad_value(a.colidx.arg, p, j, 1, b.rows, "a row of B");
                const index qa = b.ptr.p[bfirst + j - 1], qe = b.ptr.p[bend + j - 1];  // entries qa .. qe-1
                if (qe <= qa) continue;
                // qe > qa: the unsigned difference is exact even where the signed one overflows
                const std::uint64_t len = static_cast<std::uint64_t>(qe) - static_cast<std::uint64_t>(qa);
                if (ws.stop.spend(static_cast<index>(std::min<std::uint64_t>(len, poll_every)))) return interrupted();
                if (!check_first && !seen[j - 1]) {
                    if (qa < 1 || qe > b.colidx.n + 1)
                        return bad_range(b.ptr.arg, j, qa, qe - 1, b.colidx.arg, b.colidx.n);
                    seen[j - 1] = 1;
                    if (status s = mark_checked(qa, qe); !s) return s;
                } else if (!out.fits(qe - qa)) {
                    if (status s = mark_checked(qa, qe); !s) return s;
                } else {
                    for (index q = qa; q < qe; q++) {
                        const index col = bj[q - 1];
                        const bool fresh = marker[col - 1] < tag;
                        marker[col - 1] = tag;
                        out.put(col, fresh);
                    }
                }
            }
        }
        out.row_end(i);
    }
    return {};
}

// The walk on a copy of out that nothing else can reach, so its counters stay in registers
// rather than being stored at every candidate (the marker stores could alias them), and
// workers' outputs side by side in memory do not share cache lines while they run.
template <bool check_first, class Out>
status walk(const row_block& blk, index m, const tensor_in& a, const blocks_of_b& b, walk_scratch& ws, Out& out)
{
    Out o = out;
    index tag = ws.tag;
    const status s = walk_rows<check_first>(blk.first, blk.last, m, a, b, ws, tag, o);
    out = o;
    ws.tag = tag;
    return s;
}

// What every counting output shares: t, the position of the next entry of C, and no room to
// run out of.
struct counter {
    index t = 1;
    void add(index) { t++; }
    void put(index, bool fresh) { t += fresh; }
    static bool fits(index) { return true; }
    static bool full() { return false; }
    static status too_many() { return {}; }  // never full
    index stored() const { return t - 1; }
};

// Column count of the threaded column pass: counts the new columns, stores nothing.
struct count_columns : counter {
    static void row(index) {}
    static void block(index, index) {}
    static void row_end(index) {}
};

// Row pass output: counts the new columns, stores each row's start.
struct count_rows : counter {
    index* rowptr;
    void row(index i) { rowptr[i - 1] = t; }
    static void block(index, index) {}
    static void row_end(index) {}
};

// Grid row pass output: counts the new columns; stores each block's start and each row's end.
struct count_grid : counter {
    index* blkptr;  // C's grid, column-major with `rows` rows and nblk+1 columns
    index rows, nblk;
    index& at(index i, index c) const { return blkptr[(c - 1) * rows + i - 1]; }
    static void row(index) {}
    void block(index i, index c) { at(i, c) = t; }
    void row_end(index i) { at(i, nblk + 1) = t; }
};

// Column pass output, plain and grid: stores the new columns from the front of colidx; rows and
// blocks leave no mark in it. put stores every candidate and keeps the new ones, so it needs
// one slot beyond the last entry kept: fits(k) asks for k+1.
struct store_columns {
    index_out colidx;
    index pos = 0;  // entries stored so far
    static void row(index) {}
    static void block(index, index) {}
    static void row_end(index) {}
    void add(index c) { colidx.p[pos++] = c; }
    void put(index c, bool fresh)
    {
        colidx.p[pos] = c;
        pos += fresh;
    }
    bool fits(index k) const { return colidx.n - pos > k; }
    bool full() const { return pos == colidx.n; }
    status too_many() const { return core::too_many(colidx.arg, colidx.n, "the product"); }
    index stored() const { return pos; }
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

std::uint64_t add_sat(std::uint64_t x, std::uint64_t y) { return x + y < x ? UINT64_MAX : x + y; }

// The work of A's row i: its entries and the candidates they reach, counting only what lies in
// range (the walk refuses the rest before it gets that far).
std::uint64_t row_cost(index i, const tensor_in& a, const blocks_of_b& b)
{
    const index pa = a.rowptr.p[i - 1], pe = a.rowptr.p[i];
    if (pe <= pa || pa < 1 || pe > a.colidx.n + 1) return 0;
    std::uint64_t cost = static_cast<std::uint64_t>(pe - pa);
    for (index p = pa; p < pe; p++) {
        const index j = a.colidx.p[p - 1];
        if (!in_range(j, b.rows)) continue;
        for (index c = 1; c <= b.nblk; c++) {
            const index qa = b.ptr.p[(c - 1) * b.ld + j - 1], qe = b.ptr.p[c * b.ld + j - 1];
            if (qe > qa && qa >= 1 && qe <= b.colidx.n + 1) cost = add_sat(cost, static_cast<std::uint64_t>(qe - qa));
        }
    }
    return cost;
}

// The running work of rows 1..n into cum[0..n] (cum[0] = 0), saturating. Counting the
// candidates takes a pass over A's entries: on nw threads only when the entries alone reach
// pattern_threads_from, in blocks balanced by them.
void running_cost(std::uint64_t* cum, int nw, index n, const tensor_in& a, const blocks_of_b& b)
{
    const index* ap = a.rowptr.p;
    for (index i = 1; i <= n; i++) {
        // unsigned: the difference of two arbitrary pointers does not fit an index
        const std::uint64_t len = ap[i] > ap[i - 1] ? static_cast<std::uint64_t>(ap[i]) - static_cast<std::uint64_t>(ap[i - 1]) : 0;
        cum[i] = add_sat(cum[i - 1], len);
    }
    const int counting = cum[n] < static_cast<std::uint64_t>(std::max<index>(pattern_threads_from, 0)) ? 1 : nw;
    index by_entries[max_workers + 1];
    split_rows(cum, n, counting, by_entries);
    run_blocks(counting, [&](int k) {
        for (index i = by_entries[k]; i < by_entries[k + 1]; i++) cum[i] = row_cost(i, a, b);
    });
    for (index i = 1; i <= n; i++) cum[i] = add_sat(cum[i - 1], cum[i]);
}

// Rows 1..n in blocks of about equal work (A's entries and their candidates), one a worker of
// opts; one block when B has no blocks to walk (split_by_cost).
row_split plan(index n, const tensor_in& a, const blocks_of_b& b, const run_opts& opts)
{
    if (b.nblk < 1) return one_block(n);
    return split_by_cost(n, opts, pattern_threads_from,
                         [&](std::uint64_t* cum, int nw) { running_cost(cum, nw, n, a, b); });
}

// The walk on every block (row_blocks::run), block k into out[k]; stored[k]: the entries it
// stored before it ended.
template <bool check_first, class Out>
status walk_blocks(index m, const tensor_in& a, const blocks_of_b& b, pattern_blocks& blocks, Out* out, index* stored)
{
    return blocks.run([&](const row_block& blk, walk_scratch& ws) {
        const status ended = walk<check_first>(blk, m, a, b, ws, out[blk.k]);
        stored[blk.k] = out[blk.k].stored();
        return ended;
    });
}

// The row passes on their blocks: every block counts from 1, then its rows' starts move by the
// entries of the blocks before it, shift(block, by). The first block that fails gives the
// status, as the walk in one piece would have stopped there. *total: C's entries plus one.
template <bool check_first, class Out, class Shift>
status count_blocks(index m, const tensor_in& a, const blocks_of_b& b, pattern_blocks& blocks, Out* out,
                    const Shift& shift, index* total)
{
    index stored[max_workers];
    if (status s = walk_blocks<check_first>(m, a, b, blocks, out, stored); !s) return s;
    index t = 0;
    for (int k = 0; k < blocks.count(); k++) {
        if (t > 0) shift(blocks.block(k), t);
        t += stored[k];
    }
    *total = t + 1;
    return {};
}

// The column pass on its blocks: every block counts its entries, then, when all fit, stores
// them at its place in colidx in a second walk. Storing in private buffers and copying them
// into place walks once, but pays the buffers' first-touch page faults and the copy, and
// measured slower (bench_pattern). The faults come out as the walk in one piece reports them:
// it stores the blocks' entries one after the other and fails when entry nnz+1 would be
// stored, so a block's fault stands only while the entries before it fit. *stored: the entries.
template <bool check_first>
status store_blocks(index m, const tensor_in& a, const blocks_of_b& b, pattern_blocks& blocks, index_out colidx,
                    index* stored)
{
    count_columns count[max_workers];
    index counted[max_workers];
    const status s = walk_blocks<check_first>(m, a, b, blocks, count, counted);
    index t = 0;  // the entries of the blocks up to where the walk in one piece stops
    for (int k = 0; k < blocks.count(); k++) {
        t += counted[k];
        if (!blocks.ended(k)) break;
    }
    if (t > colidx.n) return too_many(colidx.arg, colidx.n, "the product");
    if (!s) return s;
    store_columns out[max_workers];
    t = 0;
    for (int k = 0; k < blocks.count(); k++) {
        out[k] = {{colidx.p + t, counted[k], colidx.arg}};  // room for the block's entries and no more
        t += counted[k];
    }
    *stored = t;
    return walk_blocks<check_first>(m, a, b, blocks, out, counted);  // each stores what it counted
}

// The column passes: on the blocks the work asks for, or as one walk on the calling thread; the
// elements past the product's entries are zeroed.
template <bool check_first>
status fill_columns(index n, index m, const tensor_in& a, const blocks_of_b& b, const run_opts& opts, index_out colidx)
{
    pattern_blocks blocks(plan(n, a, b, opts));
    if (!alloc_walks(blocks, m, b, opts)) return out_of_memory();
    index stored = 0;
    status s;
    if (blocks.count() > 1) {
        s = store_blocks<check_first>(m, a, b, blocks, colidx, &stored);
    } else {
        store_columns out{colidx};
        s = blocks.run([&](const row_block& blk, walk_scratch& ws) { return walk<check_first>(blk, m, a, b, ws, out); });
        stored = out.pos;
    }
    if (s) std::fill(colidx.p + stored, colidx.p + colidx.n, index{0});
    return s;
}

}  // namespace

status bond1_rowptr_check(index n, const tensor_in& a, size_arg rows_c)
{
    const std::uint64_t need = std::max<std::uint64_t>(rows_plus_one(n), 1);  // L >= 1 even for n < 0
    if (static_cast<std::uint64_t>(rows_c.v) < need)
        return short_array(rows_c.arg, rows_c.v, need, "rows", "n+1");
    if (static_cast<std::uint64_t>(a.rowptr.n) < need)
        return short_array(a.rowptr.arg, a.rowptr.n, need, "elements", "n+1");
    return {};
}

status bond1_rowptr(index n, index m, const tensor_in& a, const tensor_in& b, index_out rowptr_c, const run_opts& opts)
{
    if (status s = bond1_rowptr_check(n, a, {rowptr_c.n, rowptr_c.arg}); !s) return s;
    const blocks_of_b bb = blocks_of(b);
    pattern_blocks blocks(plan(n, a, bb, opts));
    if (!alloc_walks(blocks, m, bb, opts)) return out_of_memory();
    count_rows out[max_workers];
    for (int k = 0; k < blocks.count(); k++) out[k] = {{}, rowptr_c.p};
    auto shift = [&](const row_block& blk, index by) {
        for (index i = blk.first; i < blk.last; i++) rowptr_c.p[i - 1] += by;
    };
    index total = 1;
    if (status s = count_blocks<false>(m, a, bb, blocks, out, shift, &total); !s) return s;
    const index rows = std::max<index>(n, 0);
    std::fill(rowptr_c.p + rows, rowptr_c.p + rowptr_c.n - 1, index{0});
    rowptr_c.p[rowptr_c.n - 1] = total;  // the total goes to the output's own last element
    return {};
}

status bond1_colidx_check(index n, const tensor_in& a) { return check_rowptr(n, a); }

status bond1_colidx(index n, index m, const tensor_in& a, const tensor_in& b, index_out colidx_c, const run_opts& opts)
{
    if (status s = bond1_colidx_check(n, a); !s) return s;
    return fill_columns<false>(n, m, a, blocks_of(b), opts, colidx_c);
}

// Rows of C's grid of len elements: its length over nblk+1 columns.
static index grid_rows(const grid_in& b, index len)
{
    return b.nblk < 0 ? 0 : static_cast<index>(static_cast<std::uint64_t>(len) / (static_cast<std::uint64_t>(b.nblk) + 1));
}

status bond1_rowptr_grid_check(index n, const tensor_in& a, const grid_in& b, size_arg len_c)
{
    const std::uint64_t need = std::max<std::uint64_t>(rows_plus_one(n), 1);  // L >= 1: C has L-1 rows
    if (static_cast<std::uint64_t>(a.rowptr.n) < need)
        return short_array(a.rowptr.arg, a.rowptr.n, need, "elements", "n+1");
    if (b.nblk < 0 && n > 0)  // no column for the rows' ends
        return short_array(b.blkptr.arg, b.nblk + 1, 1, "columns", "nblk+1");
    const index rows_c = grid_rows(b, len_c.v);
    if (rows_c < n) return short_array(len_c.arg, rows_c + 1, rows_plus_one(n), "rows", "n+1");
    return check_grid(b);
}

status bond1_rowptr_grid(index n, index m, const tensor_in& a, const grid_in& b, index_out blkptr_c,
                         const run_opts& opts)
{
    if (status s = bond1_rowptr_grid_check(n, a, b, {blkptr_c.n, blkptr_c.arg}); !s) return s;
    const index nblk = b.nblk, rows_c = grid_rows(b, blkptr_c.n);
    const blocks_of_b bb = blocks_of(b);
    pattern_blocks blocks(plan(n, a, bb, opts));
    if (!alloc_walks(blocks, m, bb, opts)) return out_of_memory();
    count_grid out[max_workers];
    for (int k = 0; k < blocks.count(); k++) out[k] = {{}, blkptr_c.p, rows_c, nblk};
    auto shift = [&](const row_block& blk, index by) {
        for (index c = 1; c <= nblk + 1; c++)
            for (index i = blk.first; i < blk.last; i++) out[blk.k].at(i, c) += by;
    };
    index total = 0;  // the grid holds its own ends
    if (status s = count_blocks<true>(m, a, bb, blocks, out, shift, &total); !s) return s;
    // Every element past C's n rows is zeroed: rows n+1.. of each column, then what the columns leave.
    const index rows = std::max<index>(n, 0), cols = nblk < 0 ? 0 : nblk + 1;
    for (index c = 0; c < cols; c++) std::fill(blkptr_c.p + c * rows_c + rows, blkptr_c.p + (c + 1) * rows_c, index{0});
    std::fill(blkptr_c.p + rows_c * cols, blkptr_c.p + blkptr_c.n, index{0});
    return {};
}

status bond1_colidx_grid_check(index n, const tensor_in& a, const grid_in& b)
{
    if (status s = check_rowptr(n, a); !s) return s;
    return check_grid(b);
}

status bond1_colidx_grid(index n, index m, const tensor_in& a, const grid_in& b, index_out colidx_c,
                         const run_opts& opts)
{
    if (status s = bond1_colidx_grid_check(n, a, b); !s) return s;
    return fill_columns<true>(n, m, a, blocks_of(b), opts, colidx_c);
}

}  // namespace core
