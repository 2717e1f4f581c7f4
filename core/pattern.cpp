// pattern.cpp: symbolic passes of C = A*B by a marker array, plain and on B's pointer grid.
#include "pattern.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "ahead.h"
#include "blocks.h"
#include "scratch.h"

namespace spk {

index pattern_threads_from = threads_pay_from;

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

// Row j of B, all of its blocks: each range inside colidx, each column of it in 1..m. Every
// block is a pointer pair read, spent on stop.
status check_row(index j, const blocks_of_b& b, index m, stop_check& stop)
{
    for (index c = 1; c <= b.nblk; c++) {
        if (stop.spend(1)) return interrupted();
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

// A worker's scratch: marker[m], seen[rows of B] and the last tag given (see walk); for a block
// of a column pass after the first, columns[bound]: its columns, kept until their place in C is
// known, on fresh huge pages (the bound is what the block could store; it touches only those).
//
// On several threads the marker and seen table are fresh pages too, which a block whose walk
// reaches about every column writes once before it walks (touch): read first, a page would be
// the system's zero page until its first store, and replacing it then flushes the page from
// every thread's TLB, a fifth of the walk's time on 8 threads (W2).

struct walk_scratch {
    scratch marker, seen, columns;
    index tag = 0;
    bool touch = false;
    stop_check stop;
    bool alloc(index m, const blocks_of_b& b, const run_opts& opts, bool caller, index bound, bool fresh, bool dense)
    {
        stop = {opts, caller};
        touch = fresh && dense && m < scratch::fresh_below;  // a marker from the allocator was zeroed by it
        const index seen_len = b.nblk >= 1 ? (b.rows + 7) / 8 : 0;
        // A large array comes from the allocator whatever the split: what fits then does not
        // depend on the thread count (the allocator and the system refuse different sizes).
        if (!marker.alloc_own(m, fresh) || !seen.alloc_own(seen_len, fresh)) return false;
        if (bound < 1) return true;
        return columns.alloc_fresh(bound);
    }
    void release()
    {
        marker.release();
        seen.release();
        columns.release();
    }
};

using pattern_blocks = row_blocks<walk_scratch>;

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
template <bool check_first, bool ahead, class Out>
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
            // Nothing to walk; the row still gets its blocks' starts where the output has them,
            // each an element written.
            if constexpr (Out::marks_blocks)
                for (index c = 1; c <= b.nblk; c++) {
                    if (ws.stop.spend(1)) return interrupted();
                    out.block(i, c);
                }
            out.row_end(i);
            continue;
        }
        if (pa < 1 || pe > na + 1) return bad_range(a.rowptr.arg, i, pa, pe - 1, a.colidx.arg, na);
        if (check_first)
            for (index p = pa; p < pe; p++) {
                const index j = aj[p - 1];
                if (!in_range(j, b.rows)) return bad_value(a.colidx.arg, p, j, 1, b.rows, "a row of B");
                if (seen[j - 1]) continue;
                if (status s = check_row(j, b, m, ws.stop); !s) return s;
                seen[j - 1] = 1;
            }
        for (index c = 1; c <= b.nblk; c++) {
            // every block reads a pointer pair per entry of A's row, whatever it finds there
            if (ws.stop.spend(pe - pa)) return interrupted();
            out.block(i, c);
            tag++;
            const index bfirst = (c - 1) * b.ld, bend = bfirst + b.ld;  // block c of row j: ptr[bfirst+j-1], ptr[bend+j-1]
            for (index p = pa; p < pe; p++) {
                if constexpr (ahead) fetch_ahead(aj, na, p, b, bfirst);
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
template <bool check_first, bool ahead, class Out>
status walk(const row_block& blk, index m, const tensor_in& a, const blocks_of_b& b, walk_scratch& ws, Out& out)
{
    Out o = out;
    index tag = ws.tag;
    const status s = walk_rows<check_first, ahead>(blk.first, blk.last, m, a, b, ws, tag, o);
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

// Row pass output: counts the new columns, stores each row's start.
struct count_rows : counter {
    index* rowptr;
    static constexpr bool marks_blocks = false;
    void row(index i) { rowptr[i - 1] = t; }
    static void block(index, index) {}
    static void row_end(index) {}
};

// Grid row pass output: counts the new columns; stores each block's start and each row's end.
struct count_grid : counter {
    index* blkptr;  // C's grid, column-major with `rows` rows and nblk+1 columns
    index rows, nblk;
    static constexpr bool marks_blocks = true;  // block(i, c) writes C's grid
    index& at(index i, index c) const { return blkptr[(c - 1) * rows + i - 1]; }
    static void row(index) {}
    void block(index i, index c) { at(i, c) = t; }
    void row_end(index i) { at(i, nblk + 1) = t; }
};

// Column pass output, plain and grid: stores the new columns from the front of colidx; rows and
// blocks leave no mark in it. put stores every candidate and keeps the new ones, so it needs
// one slot beyond the last entry kept: fits(k) asks for k+1. A fault names C's whole room.
struct store_columns {
    index_out colidx;
    index room = 0;  // of C's colidx, which a block's own columns may be a part of
    index pos = 0;   // entries stored so far
    static constexpr bool marks_blocks = false;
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
    status too_many() const { return spk::too_many(colidx.arg, room, "the product"); }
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

// The work of A's row i: its entries and the candidates they reach, counting only what lies in
// range (the walk refuses the rest before it gets that far); *reached: the candidates alone.
std::uint64_t row_cost(index i, const tensor_in& a, const blocks_of_b& b, std::uint64_t* reached)
{
    *reached = 0;
    const index pa = a.rowptr.p[i - 1], pe = a.rowptr.p[i];
    if (pe <= pa || pa < 1 || pe > a.colidx.n + 1) return 0;
    std::uint64_t cand = 0;
    for (index p = pa; p < pe; p++) {
        const index j = a.colidx.p[p - 1];
        if (!in_range(j, b.rows)) continue;
        for (index c = 1; c <= b.nblk; c++) {
            const index qa = b.ptr.p[(c - 1) * b.ld + j - 1], qe = b.ptr.p[c * b.ld + j - 1];
            if (qe > qa && qa >= 1 && qe <= b.colidx.n + 1) cand = add_sat(cand, static_cast<std::uint64_t>(qe - qa));
        }
    }
    *reached = cand;
    return add_sat(cand, static_cast<std::uint64_t>(pe - pa));
}

// The plan of a threaded call, made once: cost[0..n], the running work of A's rows (cost[0] = 0,
// saturating), by which the rows are split, and bound[0..n], the running count of the columns
// each row can give (its candidates, at most m a block of B), by which a column pass sizes its blocks' own
// columns. Counted in parts of about equal numbers of A's entries, on the workers when there are
// enough of them (pattern_threads_from): part k is rows by_entries[k] .. by_entries[k+1]-1.
struct plan_table {
    scratch table;  // cost, then bound
    std::uint64_t *cost = nullptr, *bound = nullptr;
    int parts = 0;  // 0: no plan, the call is one block
    index by_entries[max_workers + 1] = {};
    std::uint64_t part_cost[max_workers] = {}, part_bound[max_workers] = {};

    // The table, and the parts of A's entries for nw workers: false when it cannot be had.
    bool alloc(index n, int nw, const tensor_in& a)
    {
        if (!table.alloc({n + 1, 2})) return false;
        cost = reinterpret_cast<std::uint64_t*>(table.data());
        bound = cost + (n + 1);
        running_lengths(a.rowptr.p, n, cost);
        parts = cost[n] < static_cast<std::uint64_t>(std::max<index>(pattern_threads_from, 0)) ? 1 : nw;
        split_rows(cost, n, parts, by_entries);
        return true;
    }

    // Part k's rows: their work and bound, and the part's totals.
    void count(int k, index m, const tensor_in& a, const blocks_of_b& b)
    {
        // a row's block holds each column once, and a column may be in every block of the row
        std::uint64_t most = 0;
        if (mul_overflow(static_cast<std::uint64_t>(std::max<index>(m, 0)), static_cast<std::uint64_t>(std::max<index>(b.nblk, 0)), &most))
            most = UINT64_MAX;
        std::uint64_t w = 0, c = 0;
        for (index i = by_entries[k]; i < by_entries[k + 1]; i++) {
            std::uint64_t reached = 0;
            cost[i] = row_cost(i, a, b, &reached);
            bound[i] = std::min(reached, most);
            w = add_sat(w, cost[i]);
            c = add_sat(c, bound[i]);
        }
        part_cost[k] = w;
        part_bound[k] = c;
    }

    // Part k's rows made running, from the totals of the parts before it.
    void accumulate(int k)
    {
        std::uint64_t w = 0, c = 0;
        for (int j = 0; j < k; j++) w = add_sat(w, part_cost[j]), c = add_sat(c, part_bound[j]);
        for (index i = by_entries[k]; i < by_entries[k + 1]; i++) {
            w = cost[i] = add_sat(w, cost[i]);
            c = bound[i] = add_sat(c, bound[i]);
        }
    }

    std::uint64_t total() const
    {
        std::uint64_t w = 0;
        for (int k = 0; k < parts; k++) w = add_sat(w, part_cost[k]);
        return w;
    }

    // The columns rows first..last-1 can give, at most `most`.
    index columns(index first, index last, index most) const
    {
        const std::uint64_t hi = bound[last - 1], lo = bound[first - 1];
        if (hi == UINT64_MAX) return most;  // saturated: the difference tells nothing
        return static_cast<index>(std::min<std::uint64_t>(hi - lo, static_cast<std::uint64_t>(std::max<index>(most, 0))));
    }
};

// Whether fetching B's rows ahead pays (core/ahead.h). Not when A's rows select nearly the rows
// of B the row before selected, as a stencil's do: the walk then reads B in a few streams, which
// the hardware fetches by itself, and asking again only costs (5-20 % on bench_pattern's W2). A
// sample of up to 64 rows of A, each entry against the previous row's, answers.
bool fetch_pays(index n, const tensor_in& a)
{
    if (n < 2) return true;
    const index* ap = a.rowptr.p;
    const index step = std::max<index>((n - 1) / 64, 1);
    index near = 0, seen = 0;
    for (index i = 2; i <= n; i += step) {
        const index pa = ap[i - 1], pe = ap[i], qa = ap[i - 2], qe = pa;
        if (pe <= pa || qe <= qa || qa < 1 || pe > a.colidx.n + 1) continue;
        for (index p = pa; p < std::min<index>(pe, pa + 8); p++) {
            const index j = a.colidx.p[p - 1];
            seen++;
            for (index q = qa; q < std::min<index>(qe, qa + 8); q++) {
                const index d = a.colidx.p[q - 1];
                if (static_cast<std::uint64_t>(d) - static_cast<std::uint64_t>(j) + 2 <= 4) {  // |d - j| <= 2
                    near++;
                    break;
                }
            }
        }
    }
    return near * 2 <= seen;
}

// A pass on its blocks, in one start of threads (run_steps): the plan counted on the workers
// (steps 0 and 1) when it is large; the split and every block's scratch on the calling thread;
// every block's walk (step 2); the blocks' results merged on the calling thread, then each block
// moves its own part into place (step 3). Pass gives
//   columns(blk, plan): the size of the block's own columns (walk_scratch::columns);
//   output(blk, ws): the block's output, whose stored() it keeps in stored[k];
//   merge(blocks): on the calling thread after every walk, the call's status in s; false when
//     nothing is to be moved;
//   finish(blk, nb): step 3 for one block.
// The split falls back to one block, on the calling thread, as the engine does (row_blocks).
template <bool check_first, class Pass>
status run_pass(index n, index m, const tensor_in& a, const blocks_of_b& b, const run_opts& opts, Pass& pass)
{
    pattern_blocks blocks(one_block(n));
    plan_table plan;
    const int nw = b.nblk < 1 ? 1 : workers(opts, n);
    if (nw > 1 && !plan.alloc(n, nw, a)) plan.parts = 0;
    const bool ahead = fetch_pays(n, a);
    bool allocated = false;
    auto step = [&](int k, int s) {
        if (s == 0) plan.count(k, m, a, b);
        if (s == 1) plan.accumulate(k);
        if (s == 2)
            blocks.run_one(k, [&](const row_block& blk, walk_scratch& ws) {
                if (ws.touch) {  // an empty part has no array to touch
                    if (ws.marker.size() > 0) std::memset(ws.marker.data(), 0, static_cast<std::size_t>(ws.marker.size()) * sizeof(index));
                    if (ws.seen.size() > 0) std::memset(ws.seen.data(), 0, static_cast<std::size_t>(ws.seen.size()) * sizeof(index));
                }
                auto& out = pass.output(blk, ws);
                const status e = ahead ? walk<check_first, true>(blk, m, a, b, ws, out)
                                       : walk<check_first, false>(blk, m, a, b, ws, out);
                pass.stored[blk.k] = out.stored();
                return e;
            });
        if (s == 3) pass.finish(blocks.block(k), blocks.count());
    };
    // After the plan: the split, unless the work is too small to pay, and every block's scratch.
    auto split = [&] {
        if (plan.parts > 0 && plan.total() >= static_cast<std::uint64_t>(std::max<index>(pattern_threads_from, 0))) {
            row_split rs;
            rs.nb = nw;
            split_rows(plan.cost, n, nw, rs.bounds);
            blocks.assign(rs);
        }
        allocated = blocks.alloc([&](const row_block& blk, walk_scratch& ws) {
            const bool fresh = blocks.count() > 1;
            const bool dense = fresh && plan.cost[blk.last - 1] - plan.cost[blk.first - 1] >= static_cast<std::uint64_t>(std::max<index>(m, 0));
            return ws.alloc(m, b, opts, blk.on_caller(), pass.columns(blk, plan), fresh, dense);
        });
        if (allocated) plan.table.release();
        return allocated ? blocks.count() : 0;
    };
    auto then = [&](int s) {
        if (s == 0) return plan.parts;
        if (s == 1) return split();
        return pass.merge(blocks) ? blocks.count() : 0;
    };
    if (plan.parts > 1) {
        run_steps(nw, 0, 4, step, then);
    } else {
        if (plan.parts == 1) step(0, 0), step(0, 1);
        const int nb = split();
        if (nb > 0) run_steps(nb, 2, 4, step, then);
    }
    if (!allocated) return out_of_memory();
    report_threads(opts, std::max(plan.parts > 1 ? nw : 1, blocks.count()));
    return pass.s;
}

// The row passes' blocks: each counts from 1 into C's pointers; once every block is walked, the
// first that failed gives the status (where the walk in one piece would have stopped), and each
// block's pointers move by the entries of the blocks before it, shift(block, by). total: C's
// entries plus one.
template <class Out, class Shift>
struct row_pass {
    Out out[max_workers];
    Shift shift;
    index stored[max_workers] = {}, at[max_workers] = {};
    index total = 1;
    status s;

    row_pass(const Out& o, const Shift& sh) : shift(sh) { std::fill(out, out + max_workers, o); }

    static index columns(const row_block&, const plan_table&) { return 0; }
    Out& output(const row_block& blk, walk_scratch&) { return out[blk.k]; }
    bool merge(const pattern_blocks& blocks)
    {
        s = blocks.first_failure();
        if (!s) return false;
        index t = 0;
        for (int k = 0; k < blocks.count(); k++) {
            at[k] = t;
            t += stored[k];
        }
        total = t + 1;
        return blocks.count() > 1;
    }
    void finish(const row_block& blk, int)
    {
        if (at[blk.k] > 0) shift(blk, at[blk.k]);
    }
};

// The column passes' blocks: block 0 stores into colidx from the front, every other block into
// its own columns, sized by what its rows can give and at most C's room. Once every block is
// walked, the faults come out as the walk in one piece reports them: it stores the blocks'
// entries one after the other and fails when entry nnz+1 would be stored, so a block's fault
// stands only while the entries before it fit. Then each block copies its columns to their place
// and zeroes its share of the elements past the product's entries.
struct column_pass {
    index_out colidx;
    store_columns out[max_workers];
    index stored[max_workers] = {}, at[max_workers] = {};
    index total = 0;
    status s;

    explicit column_pass(index_out c) : colidx(c) {}

    index columns(const row_block& blk, const plan_table& plan) const
    {
        return blk.k == 0 ? 0 : plan.columns(blk.first, blk.last, colidx.n);
    }
    store_columns& output(const row_block& blk, walk_scratch& ws)
    {
        out[blk.k] = blk.k == 0 ? store_columns{colidx, colidx.n}
                                : store_columns{{ws.columns.data(), ws.columns.size(), colidx.arg}, colidx.n};
        return out[blk.k];
    }
    bool merge(const pattern_blocks& blocks)
    {
        index t = 0;  // the entries of the blocks up to where the walk in one piece stops
        for (int k = 0; k < blocks.count(); k++) {
            t += stored[k];
            if (!blocks.ended(k)) break;
        }
        s = t > colidx.n ? too_many(colidx.arg, colidx.n, "the product") : blocks.first_failure();
        if (!s) return false;
        t = 0;
        for (int k = 0; k < blocks.count(); k++) {
            at[k] = t;
            t += stored[k];
        }
        total = t;
        return true;
    }
    void finish(const row_block& blk, int nb)
    {
        if (blk.k > 0 && stored[blk.k] > 0)  // a block that stored nothing may have no part
            std::memcpy(colidx.p + at[blk.k], out[blk.k].colidx.p, static_cast<std::size_t>(stored[blk.k]) * sizeof(index));
        const index tail = colidx.n - total, share = tail / nb + 1;
        const index lo = total + std::min<index>(tail, share * blk.k), hi = total + std::min<index>(tail, share * (blk.k + 1));
        std::fill(colidx.p + lo, colidx.p + hi, index{0});
    }
};

// The column passes: on the blocks the work asks for, or as one walk on the calling thread; the
// elements past the product's entries are zeroed.
template <bool check_first>
status fill_columns(index n, index m, const tensor_in& a, const blocks_of_b& b, const run_opts& opts, index_out colidx)
{
    column_pass pass(colidx);
    return run_pass<check_first>(n, m, a, b, opts, pass);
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
    auto shift = [&](const row_block& blk, index by) {
        for (index i = blk.first; i < blk.last; i++) rowptr_c.p[i - 1] += by;
    };
    row_pass<count_rows, decltype(shift)> pass({{}, rowptr_c.p}, shift);
    if (status s = run_pass<false>(n, m, a, blocks_of(b), opts, pass); !s) return s;
    rowptr_tail(n, rowptr_c, pass.total - 1);
    return {};
}

void rowptr_tail(index n, index_out rowptr_c, index nnz)
{
    const index rows = std::max<index>(n, 0);
    std::fill(rowptr_c.p + rows, rowptr_c.p + rowptr_c.n - 1, index{0});
    rowptr_c.p[rowptr_c.n - 1] = nnz + 1;  // the total goes to the output's own last element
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
    const count_grid grid{{}, blkptr_c.p, rows_c, nblk};
    auto shift = [&](const row_block& blk, index by) {
        if (blk.first >= blk.last) return;  // no rows: nothing of the grid is this block's
        for (index c = 1; c <= nblk + 1; c++)
            for (index i = blk.first; i < blk.last; i++) grid.at(i, c) += by;
    };
    row_pass<count_grid, decltype(shift)> pass(grid, shift);  // the grid holds its own ends
    if (status s = run_pass<true>(n, m, a, blocks_of(b), opts, pass); !s) return s;
    // Every element past C's n rows is zeroed: rows n+1.. of each column, then what the columns leave.
    const index rows = std::max<index>(n, 0), cols = nblk < 0 ? 0 : nblk + 1;
    if (rows_c > rows)  // else the columns hold no row past n, however many they are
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

}  // namespace spk
