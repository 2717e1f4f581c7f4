// product.cpp: the numeric pass of C = A*B, columns and every state's sums in one marker walk.
#include "product.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ahead.h"
#include "blocks.h"
#include "pattern.h"
#include "scratch.h"

namespace spk {

index product_threads_from = index{1} << 18;
index product_pack_piece = index{4} << 20;

namespace {

// What every block of the walk reads and writes; cols_a, cols_b: entries with values.
struct product_job {
    index m, states, cols_a, cols_b;
    const tensor_in &a, &b;
    index_in rp;
    index_out cj;
    value_out cx;
    const run_opts& opts;  // how the call may be stopped
};

// A worker's scratch: marker[m], C's position of the column's last entry (zero at start);
// seen[rows of B], the rows already checked.
struct worker {
    scratch marker, seen;
    bool alloc(index m, index rows_b) { return marker.alloc({m}) && seen.alloc({(rows_b + 7) / 8}); }
    void release()
    {
        marker.release();
        seen.release();
    }
};

// rowptr_c: n+1 elements, starting at 1, never decreasing, inside colidx_c and vals_c.
status check_rowptr_c(index n, const product_job& job)
{
    const index_in rp = job.rp;
    const std::uint64_t need = std::max<std::uint64_t>(rows_plus_one(n), 1);
    if (static_cast<std::uint64_t>(rp.n) < need) return short_array(rp.arg, rp.n, need, "elements", "n+1");
    if (rp.p[0] != 1) return bad_value(rp.arg, 1, rp.p[0], 1, 1, "the start of C");
    const index room = std::min(job.cj.n, job.cx.n / job.states);  // entries of C that fit both outputs
    for (index i = 1; i <= n; i++)
        if (rp.p[i] < rp.p[i - 1] || rp.p[i] - 1 > room)
            return bad_value(rp.arg, i + 1, rp.p[i], rp.p[i - 1], room + 1, "a position in C");
    return {};
}

// Row j of B, the first time A selects it: inside colidx_b and vals_b, its columns in 1..m.
CORE_COLD status check_row_b(index j, index qa, index qe, const product_job& job)
{
    const index_in bp = job.b.rowptr, bj = job.b.colidx;
    if (qa < 1 || qe - 1 > bj.n) return bad_range(bp.arg, j, qa, qe - 1, bj.arg, bj.n);
    if (qe - 1 > job.cols_b)
        return short_array(job.b.vals.arg, job.cols_b, static_cast<std::uint64_t>(qe - 1), "columns",
                           "one per entry of B reached");
    for (index q = qa; q < qe; q++)
        if (!in_range(bj.p[q - 1], job.m)) return bad_value(bj.arg, q, bj.p[q - 1], 1, job.m, "a column of C");
    return {};
}

// A row of B without values: inside colidx_b, its columns in 1..m (the pattern passes' checks).
CORE_COLD status check_pattern_row_b(index j, index qa, index qe, index m, const tensor_in& b)
{
    const index_in bp = b.rowptr, bj = b.colidx;
    if (qa < 1 || qe - 1 > bj.n) return bad_range(bp.arg, j, qa, qe - 1, bj.arg, bj.n);
    for (index q = qa; q < qe; q++)
        if (!in_range(bj.p[q - 1], m)) return bad_value(bj.arg, q, bj.p[q - 1], 1, m, "a column of C");
    return {};
}

// z[0..S-1] += x .* y, each product rounded before the add; S = 0: `states` states.
template <int S>
CORE_INLINE void add_terms(double* CORE_RESTRICT z, const double* x, const double* y, index states)
{
    if constexpr (S > 0) {
        for (int t = 0; t < S; t++) z[t] += x[t] * y[t];
    } else {
        for (index t = 0; t < states; t++) z[t] += x[t] * y[t];
    }
}

// The candidates of entries qa .. qe-1 of B's row against x, A's states of one entry, in row i
// of C from its start rs, the next new column going to pos: each stores its column at its
// position (a new column at pos, an old one again where it is) and adds its terms there, so no
// branch hangs on the marker test. The caller makes sure every new column fits.
template <int S>
CORE_INLINE index put_terms(index qa, index qe, index rs, index pos, const double* x, const product_job& job,
                            index* marker, index states)
{
    const index* bj = job.b.colidx.p;
    const double* bx = job.b.vals.p;
    for (index q = qa; q < qe; q++) {
        const index col = bj[q - 1], at = marker[col - 1];
        const bool fresh = at < rs;
        const index e = fresh ? pos : at;
        marker[col - 1] = e;
        job.cj.p[e - 1] = col;
        pos += fresh;
        add_terms<S>(job.cx.p + (e - 1) * states, x, bx + (q - 1) * states, states);
    }
    return pos;
}

// Block blk of C's rows. A column is new to row i when its marker is below the row's start rs:
// positions only grow along the rows, so the marker is never cleared. A B row whose candidates
// might overrun the row's room is walked one candidate at a time, each checked.
template <int S>
status walk(const row_block& blk, const product_job& job, worker& ws)
{
    const index states = S > 0 ? S : job.states;
    const index *ap = job.a.rowptr.p, *aj = job.a.colidx.p, *bp = job.b.rowptr.p, *bj = job.b.colidx.p;
    const index rows_b = job.b.rows();
    const double *ax = job.a.vals.p, *bx = job.b.vals.p;
    index* marker = ws.marker.data();
    unsigned char* seen = reinterpret_cast<unsigned char*>(ws.seen.data());
    const listed_rows b_rows{aj, job.a.colidx.n, bp, rows_b, job.b.colidx.n};  // the B rows A's entries select
    stop_check stop(job.opts, blk.on_caller());

    for (index i = blk.first; i < blk.last; i++) {
        const index rs = job.rp.p[i - 1], re = job.rp.p[i];  // row i of C: positions rs .. re-1
        // The row's values start from 0 here, just before its terms land on them, rather than in
        // a pass of their own over the whole output: each line is first touched once, and warm.
        std::fill(job.cx.p + (rs - 1) * states, job.cx.p + (re - 1) * states, 0.0);
        index pos = rs;
        for (index p = ap[i - 1]; p < ap[i]; p++) {
            // B's rows come in random order: their pointers asked for 16 entries ahead, their
            // columns and values 8 ahead (core/ahead.h).
            fetch_pointers(b_rows, p + 15);
            index lo, end;
            if (fetched_range(b_rows, p + 7, &lo, &end)) {
                CORE_PREFETCH(bj + lo - 1);
                if (lo <= job.cols_b) CORE_PREFETCH(bx + (lo - 1) * states);
            }
            const index j = aj[p - 1];
            if (!in_range(j, rows_b)) return bad_value(job.a.colidx.arg, p, j, 1, rows_b, "a row of B");
            const index qa = bp[j - 1], qe = bp[j];
            if (qe <= qa) continue;
            if (!seen[j - 1]) {
                if (status s = check_row_b(j, qa, qe, job); !s) return s;
                seen[j - 1] = 1;
            }
            if (stop.spend(qe - qa)) return interrupted();  // a checked row: qe - qa is its length
            const double* x = ax + (p - 1) * states;
            if (CORE_EXPECT_FALSE(re - pos < qe - qa)) {
                for (index q = qa; q < qe; q++) {
                    if (marker[bj[q - 1] - 1] < rs && pos == re) return too_many(job.rp.arg, re - rs, "a row of the product");
                    pos = put_terms<S>(q, q + 1, rs, pos, x, job, marker, states);
                }
            } else {
                pos = put_terms<S>(qa, qe, rs, pos, x, job, marker, states);
            }
        }
        if (pos != re) return bad_value(job.rp.arg, i + 1, re, pos, pos, "the end of the row of C before it");
    }
    return {};
}

// The walk on every block, with the state count fixed at compile time for the common ones.
template <int S>
status walk_blocks(const product_job& job, row_blocks<worker>& blocks)
{
    return blocks.run([&](const row_block& blk, worker& ws) { return walk<S>(blk, job, ws); });
}

status walk_blocks(const product_job& job, row_blocks<worker>& blocks)
{
    switch (job.states) {
    case 1: return walk_blocks<1>(job, blocks);
    case 2: return walk_blocks<2>(job, blocks);
    case 4: return walk_blocks<4>(job, blocks);
    default: return walk_blocks<0>(job, blocks);
    }
}

// Blocks of rows 1..n by their work, A's entries and C's, one a worker (split_by_cost).
row_split plan(index n, const product_job& job, const run_opts& opts)
{
    return split_by_cost(n, opts, product_threads_from, [&](std::uint64_t* cum, int) {
        const index *ap = job.a.rowptr.p, *rp = job.rp.p;
        for (index i = 1; i <= n; i++) {
            const index len_a = ap[i] > ap[i - 1] ? ap[i] - ap[i - 1] : 0;  // such a row was checked
            cum[i] = cum[i - 1] + static_cast<std::uint64_t>(len_a + (rp[i] - rp[i - 1]));
        }
    });
}

}  // namespace

status product_check(index n, const tensor_in& a, const tensor_in& b)
{
    if (a.states < 1 || a.states != b.states) return states_differ();
    return check_rows_with_values(n, a);
}

status pointers_check(index n, const tensor_in& a, const tensor_in& b)
{
    const index rows_a = n >= 0 && n < a.rowptr.n ? n + 1 : a.rowptr.n;
    if (status s = check_order({a.rowptr.p, rows_a, a.rowptr.arg}); !s) return s;
    return check_order(b.rowptr);
}

status product_vals(index n, index m, const tensor_in& a, const tensor_in& b, index_in rowptr_c,
                    index_out colidx_c, value_out vals_c, const run_opts& opts)
{
    if (status s = product_check(n, a, b); !s) return s;
    const product_job job{m, a.states, a.vals.n / a.states, b.vals.n / b.states, a, b, rowptr_c, colidx_c, vals_c, opts};
    if (status s = check_rowptr_c(n, job); !s) return s;
    row_blocks<worker> blocks(plan(n, job, opts));
    if (!blocks.alloc([&](const row_block&, worker& ws) { return ws.alloc(m, b.rows()); })) return out_of_memory();
    if (status s = walk_blocks(job, blocks); !s) return s;
    const index total = n > 0 ? rowptr_c.p[n] - 1 : 0;
    std::fill(colidx_c.p + total, colidx_c.p + colidx_c.n, index{0});
    std::fill(vals_c.p + total * a.states, vals_c.p + vals_c.n, 0.0);
    return {};
}

namespace {

// One walk of C = A*B, what every block shares: C's row starts rp[n+1], columns cj and, with
// values, cx[states x] (each with room for the plan's bound).
struct once_job {
    index m, states, cols_b;
    const tensor_in &a, &b;
    index* rp;
    index* cj;
    double* cx;
    int room_arg;  // the output whose room a misused plan overruns
    const run_opts& opts;
};

// Row j of B, the first time A selects it: in range and its columns in 1..m, as the row pass
// finds them, then with values its columns of vals_b.
template <bool values>
CORE_COLD status check_once_row_b(index j, index qa, index qe, const once_job& job)
{
    if (status s = check_pattern_row_b(j, qa, qe, job.m, job.b); !s) return s;
    if (values && qe - 1 > job.cols_b)
        return short_array(job.b.vals.arg, job.cols_b, static_cast<std::uint64_t>(qe - 1), "columns",
                           "one per entry of B reached");
    return {};
}

// The candidates of entries qa .. qe-1 of B's row in row i of C, the next new column going to
// pos; a column is new when its marker is below mark (with values: the row's start, the marker
// holding the column's position; without: the row's number, the marker its last row). With
// values each stores its column where it is (new: at pos) and adds its terms there; the values at pos start from 0 just before each candidate, whether it takes
// pos or not, so no branch hangs on the marker test. The caller makes sure every new one fits
// (checked: pos may lie past end, the room's last position, for an old column).
template <bool values, int S, bool checked = false>
CORE_INLINE index put_once(index qa, index qe, index mark, index pos, index end, const double* x, const once_job& job,
                           index* marker, index states)
{
    const index* bj = job.b.colidx.p;
    const double* bx = job.b.vals.p;
    for (index q = qa; q < qe; q++) {
        const index col = bj[q - 1], at = marker[col - 1];
        const bool fresh = at < mark;
        if constexpr (!values) {
            // Every candidate stores at pos and only a new one keeps it, and the marker gets the
            // row's tag: no store waits on the marker's load.
            marker[col - 1] = mark;
            if (!checked || fresh) job.cj[pos - 1] = col;
        } else {
            const index e = fresh ? pos : at;
            marker[col - 1] = e;
            job.cj[e - 1] = col;
            if (!checked || pos <= end) std::fill(job.cx + (pos - 1) * states, job.cx + pos * states, 0.0);
            add_terms<S>(job.cx + (e - 1) * states, x, bx + (q - 1) * states, states);
        }
        pos += fresh;
    }
    return pos;
}

// Block blk of C's rows in one walk: row i starts where row i-1 ended, the block's first at
// position base+1, and its entries must stay at or below end (its share of the bound). Marks
// only grow along the rows (see put_once), so the marker is never cleared. *last: the block's last position. With ahead, B's rows are fetched ahead as in
// product_vals.
template <bool values, int S, bool ahead>
status walk_once(const row_block& blk, const once_job& job, worker& ws, index base, index end, index* last)
{
    const index states = S > 0 ? S : job.states;
    const index *ap = job.a.rowptr.p, *aj = job.a.colidx.p, *bp = job.b.rowptr.p, *bj = job.b.colidx.p;
    const index na = job.a.colidx.n, rows_b = job.b.rows();
    const double *ax = job.a.vals.p, *bx = job.b.vals.p;
    index* marker = ws.marker.data();
    unsigned char* seen = reinterpret_cast<unsigned char*>(ws.seen.data());
    const listed_rows b_rows{aj, na, bp, rows_b, job.b.colidx.n};  // the B rows A's entries select
    stop_check stop(job.opts, blk.on_caller());
    index pos = base + 1;

    for (index i = blk.first; i < blk.last; i++) {
        const index rs = pos, mark = values ? rs : i;
        job.rp[i - 1] = rs;
        const index pa = ap[i - 1], pe = ap[i];  // A's row i: entries pa .. pe-1
        if (pe <= pa) continue;
        if (pa < 1 || pe > na + 1) return bad_range(job.a.rowptr.arg, i, pa, pe - 1, job.a.colidx.arg, na);
        for (index p = pa; p < pe; p++) {
            if constexpr (ahead) {
                fetch_pointers(b_rows, p + 15);
                index lo, hi;
                if (fetched_range(b_rows, p + 7, &lo, &hi)) {
                    CORE_PREFETCH(bj + lo - 1);
                    if (values && lo <= job.cols_b) CORE_PREFETCH(bx + (lo - 1) * states);
                }
            }
            const index j = aj[p - 1];
            if (!in_range(j, rows_b)) return bad_value(job.a.colidx.arg, p, j, 1, rows_b, "a row of B");
            const index qa = bp[j - 1], qe = bp[j];
            if (qe <= qa) continue;
            if (!seen[j - 1]) {
                if (status s = check_once_row_b<values>(j, qa, qe, job); !s) return s;
                seen[j - 1] = 1;
            }
            if (stop.spend(qe - qa)) return interrupted();  // a checked row: qe - qa is its length
            const double* x = values ? ax + (p - 1) * states : nullptr;
            if (CORE_EXPECT_FALSE(end - pos < qe - qa - 1)) {
                for (index q = qa; q < qe; q++) {
                    if (marker[bj[q - 1] - 1] < mark && pos > end) return too_many(job.room_arg, end - base, "the product");
                    pos = put_once<values, S, true>(q, q + 1, mark, pos, end, x, job, marker, states);
                }
            } else {
                pos = put_once<values, S>(qa, qe, mark, pos, end, x, job, marker, states);
            }
        }
    }
    *last = pos - 1;
    return {};
}

// Block k's entries move down from its share of the bound (positions room[k]+1 ..) to follow
// the blocks before it, on its own thread right after its walk: it needs their entry counts,
// and it waits for those whose entries its new place overlaps to have moved first. Only a
// later block's place can overlap an earlier block's entries, so no wait goes in a circle.
// stored[k]: block k's entries once walked (-1 before, -2 failed); moved[k] once moved.
struct block_moves {
    std::atomic<index> stored[max_workers];
    std::atomic<bool> moved[max_workers];

    block_moves()
    {
        for (auto& s : stored) s.store(-1, std::memory_order_relaxed);
        for (auto& m : moved) m.store(false, std::memory_order_relaxed);
    }

    void walked(int k, index entries)
    {
        stored[k].store(entries, std::memory_order_release);
        stored[k].notify_all();
    }
    index wait_stored(int j)
    {
        stored[j].wait(-1, std::memory_order_acquire);
        return stored[j].load(std::memory_order_acquire);
    }
    void done(int k)
    {
        moved[k].store(true, std::memory_order_release);
        moved[k].notify_all();
    }

    template <bool values>
    void move(const row_block& blk, const index* room, const once_job& job)
    {
        const int k = blk.k;
        const index mine = stored[k].load(std::memory_order_relaxed);
        index at = 0;  // block k's place: the entries of the blocks before it
        bool fine = mine >= 0;
        for (int j = 0; j < k; j++) {
            const index e = wait_stored(j);
            fine = fine && e >= 0;
            at += e > 0 ? e : 0;
        }
        if (fine && at != room[k]) {
            for (int j = 0; j < k; j++)
                if (room[j] < at + mine && at < room[j] + stored[j].load(std::memory_order_relaxed))
                    moved[j].wait(false, std::memory_order_acquire);
            const index by = room[k] - at;
            std::memmove(job.cj + at, job.cj + room[k], static_cast<std::size_t>(mine) * sizeof(index));
            if (values)
                std::memmove(job.cx + at * job.states, job.cx + room[k] * job.states,
                             static_cast<std::size_t>(mine * job.states) * sizeof(double));
            for (index i = blk.first; i < blk.last; i++) job.rp[i - 1] -= by;
        }
        done(k);
    }
};

// Every block's walk and, with move, its move, in one start of the threads. count[k]: block k's
// entries (0 when it failed); *nnz: C's entries.
template <bool values, int S, bool ahead>
status walk_all(const once_job& job, row_blocks<worker>& blocks, const index* room, bool move, index* count, index* nnz)
{
    block_moves moves;
    const bool several = move && blocks.count() > 1;
    const status s = blocks.run([&](const row_block& blk, worker& ws) {
        index last = room[blk.k];
        const status ended = walk_once<values, S, ahead>(blk, job, ws, room[blk.k], room[blk.k + 1], &last);
        moves.walked(blk.k, ended ? last - room[blk.k] : -2);
        if (several) moves.move<values>(blk, room, job);
        return ended;
    });
    index t = 0;
    for (int k = 0; k < blocks.count(); k++) {
        count[k] = std::max<index>(moves.stored[k].load(std::memory_order_relaxed), 0);
        t += count[k];
    }
    *nnz = t;
    return s;
}

template <bool values, int S>
status walk_all(const once_job& job, row_blocks<worker>& blocks, const index* room, bool ahead, bool move, index* count,
                index* nnz)
{
    return ahead ? walk_all<values, S, true>(job, blocks, room, move, count, nnz)
                 : walk_all<values, S, false>(job, blocks, room, move, count, nnz);
}

// The walk with the state count fixed at compile time for the common ones.
template <bool values>
status walk_all(const once_job& job, row_blocks<worker>& blocks, const index* room, bool ahead, bool move, index* count,
                index* nnz)
{
    if (!values) return walk_all<false, 1>(job, blocks, room, ahead, move, count, nnz);
    switch (job.states) {
    case 1: return walk_all<values, 1>(job, blocks, room, ahead, move, count, nnz);
    case 2: return walk_all<values, 2>(job, blocks, room, ahead, move, count, nnz);
    case 4: return walk_all<values, 4>(job, blocks, room, ahead, move, count, nnz);
    default: return walk_all<values, 0>(job, blocks, room, ahead, move, count, nnz);
    }
}

// No output of 2^60 elements or more exists.
constexpr std::uint64_t size_limit = std::uint64_t{1} << 60;

std::uint64_t add_sat(std::uint64_t x, std::uint64_t y) { return x + y < x ? UINT64_MAX : x + y; }

// Row i's share of the bound: min(the lengths of the B rows its entries select, summed, m),
// counting only rows and ranges that lie in range (the walk refuses the rest).
std::uint64_t row_bound(index i, index m, const tensor_in& a, const tensor_in& b)
{
    const index pa = a.rowptr.p[i - 1], pe = a.rowptr.p[i];
    if (pe <= pa || pa < 1 || pe > a.colidx.n + 1) return 0;
    const index *aj = a.colidx.p, *bp = b.rowptr.p, rows_b = b.rows();
    const std::uint64_t cap = m > 0 ? static_cast<std::uint64_t>(m) : 0;
    std::uint64_t t = 0;
    for (index p = pa; p < pe && t < cap; p++) {
        const index j = aj[p - 1];
        // unsigned: the difference of two arbitrary pointers does not fit an index
        if (in_range(j, rows_b) && bp[j] > bp[j - 1])
            t += std::min(static_cast<std::uint64_t>(bp[j]) - static_cast<std::uint64_t>(bp[j - 1]), cap);
    }
    return std::min(t, cap);
}

// Whether fetching B's rows ahead pays: when B does not fit in cache and A's entries select B
// rows far from where a band along the diagonal would (W1's random rows; a banded product like
// W2 walks B nearly in order, which the hardware's own prefetch follows). Judged on a sample of
// A's rows.
bool fetch_ahead_pays(index n, const tensor_in& a, const tensor_in& b, index states)
{
    constexpr double cache_bytes = 4.0 * (1 << 20), window_bytes = 256.0 * (1 << 10);
    const index rows_b = b.rows(), len_b = b.colidx.n;
    const double entry_bytes = 8.0 * (1 + states);
    if (n < 1 || rows_b < 1 || static_cast<double>(len_b) * entry_bytes <= cache_bytes) return false;
    const index *ap = a.rowptr.p, *aj = a.colidx.p, *bp = b.rowptr.p;
    index far = 0, sampled = 0;
    for (index s = 0; s < 64; s++) {
        const index i = 1 + s * (n - 1) / 63;
        const index pa = ap[i - 1];
        if (ap[i] <= pa || pa < 1 || ap[i] > a.colidx.n + 1) continue;
        const index pe = std::min(ap[i], pa + 64);
        const index diag = 1 + static_cast<index>(static_cast<double>(i - 1) * static_cast<double>(rows_b) / static_cast<double>(n));
        for (index p = pa; p < pe; p++) {
            const index j = aj[p - 1];
            if (!in_range(j, rows_b)) continue;
            sampled++;
            far += std::fabs(static_cast<double>(bp[j - 1]) - static_cast<double>(bp[diag - 1])) * entry_bytes > window_bytes;
        }
    }
    return 2 * far > sampled;
}

// The bound and the blocks for rows 1..rows on nw workers: rows split by their work (A's entries
// and their bound), block k's share of the bound starting at room[k]. *total: the whole bound.
// Counting the bound takes a pass over A's entries: on nw threads when they reach
// product_threads_from, in blocks balanced by them. One block when the tables cannot be had or
// the work is below product_threads_from.
void plan_blocks(index rows, index m, const tensor_in& a, const tensor_in& b, int nw, walk_plan* plan,
                 std::uint64_t* total)
{
    scratch cost_s, bound_s;
    if (!cost_s.alloc({rows + 1}) || !bound_s.alloc({rows + 1})) {
        *total = 0;
        for (index i = 1; i <= rows; i++) *total = add_sat(*total, row_bound(i, m, a, b));
        return;
    }
    auto* cost = reinterpret_cast<std::uint64_t*>(cost_s.data());    // cost[rows+1], running
    auto* bound = reinterpret_cast<std::uint64_t*>(bound_s.data());  // bound[rows+1], running
    const index* ap = a.rowptr.p;
    for (index i = 1; i <= rows; i++) {
        const std::uint64_t len = ap[i] > ap[i - 1] ? static_cast<std::uint64_t>(ap[i]) - static_cast<std::uint64_t>(ap[i - 1]) : 0;
        cost[i] = add_sat(cost[i - 1], len);
    }
    const int counting = cost[rows] < static_cast<std::uint64_t>(std::max<index>(product_threads_from, 0)) ? 1 : nw;
    index by_entries[max_workers + 1];
    split_rows(cost, rows, counting, by_entries);
    run_blocks(counting, [&](int k) {
        for (index i = by_entries[k]; i < by_entries[k + 1]; i++) bound[i] = row_bound(i, m, a, b);
    });
    for (index i = 1; i <= rows; i++) {
        bound[i] = add_sat(bound[i - 1], bound[i]);
        cost[i] = add_sat(cost[i], bound[i]);
    }
    *total = bound[rows];
    if (cost[rows] < static_cast<std::uint64_t>(std::max<index>(product_threads_from, 0)) || *total >= size_limit) return;
    plan->split.nb = nw;
    split_rows(cost, rows, nw, plan->split.bounds);
    for (int k = 0; k <= nw; k++) plan->room[k] = static_cast<index>(bound[plan->split.bounds[k] - 1]);
}

// What one walk writes past row n: rows n+1 .. L-1 zero, element L the total (bond1_rowptr's rule).
void finish_rowptr(index n, index_out rowptr_c, index nnz)
{
    const index rows = std::max<index>(n, 0);
    std::fill(rowptr_c.p + rows, rowptr_c.p + rowptr_c.n - 1, index{0});
    rowptr_c.p[rowptr_c.n - 1] = nnz + 1;
}

// The one walk of product_all (values) or pattern_all on the plan, its own when none is given;
// with got, each block's entries stay in its share and *got says where (product_walk).
// A fault is the one the two passes would report: the row pass's first, else the walk's own.
template <bool values>
status walk_whole(index n, index m, const tensor_in& a, const tensor_in& b, index_out rowptr_c, index_out colidx_c,
                  value_out vals_c, const run_opts& opts, index* nnz, const walk_plan* plan, walk_shares* got = nullptr)
{
    walk_plan own;
    if (!plan) {
        if (status s = product_bound(n, m, a, b, opts, &own); !s) return s;
        plan = &own;
    }
    const index states = values ? a.states : 1;
    const index room = values ? std::min(colidx_c.n, vals_c.n / states) : colidx_c.n;
    if (plan->bound > room) return too_many(colidx_c.arg, room, "the product");
    const once_job job{m, states, values ? b.vals.n / states : 0, a, b, rowptr_c.p, colidx_c.p,
                       values ? vals_c.p : nullptr, colidx_c.arg, opts};
    row_blocks<worker> blocks(plan->split);
    if (!blocks.alloc([&](const row_block&, worker& ws) { return ws.alloc(m, b.rows()); })) return out_of_memory();
    const index whole[2] = {0, plan->bound};  // the call as one block, when the workers' scratch failed
    const index* at = blocks.count() == plan->split.nb ? plan->room : whole;
    index count[max_workers] = {};
    const status s = walk_all<values>(job, blocks, at, plan->ahead, !got, count, nnz);
    if (got) {
        *got = {};
        got->split.nb = blocks.count();
        for (int k = 0; k < blocks.count(); k++) {
            got->split.bounds[k] = blocks.block(k).first;
            got->split.bounds[k + 1] = blocks.block(k).last;
            got->at[k] = at[k];
            got->count[k] = count[k];
        }
        got->nnz = *nnz;
    }
    if (!s) {
        if (s.code != status::bad_input) return s;
        const status rows_first = bond1_rowptr(n, m, a, b, rowptr_c, opts);
        return rows_first ? s : rows_first;
    }
    finish_rowptr(n, rowptr_c, *nnz);
    return {};
}

}  // namespace

status product_bound(index n, index m, const tensor_in& a, const tensor_in& b, const run_opts& opts, walk_plan* plan)
{
    if (static_cast<std::uint64_t>(a.rowptr.n) < rows_plus_one(n))
        return short_array(a.rowptr.arg, a.rowptr.n, rows_plus_one(n), "elements", "n+1");
    const index rows = std::max<index>(n, 0);
    *plan = {};
    plan->split = one_block(rows);
    std::uint64_t total = 0;
    const int nw = workers(opts, rows);
    if (nw > 1) {
        plan_blocks(rows, m, a, b, nw, plan, &total);
    } else {
        for (index i = 1; i <= rows; i++) total = add_sat(total, row_bound(i, m, a, b));
    }
    const std::uint64_t states = static_cast<std::uint64_t>(std::max<index>(a.states, 1));
    if (total >= size_limit / states) return out_of_memory();  // no output of that size exists
    plan->bound = static_cast<index>(total);
    if (plan->split.nb == 1) plan->room[1] = plan->bound;
    plan->ahead = fetch_ahead_pays(rows, a, b, a.states);
    return {};
}

status product_all(index n, index m, const tensor_in& a, const tensor_in& b, index_out rowptr_c, index_out colidx_c,
                   value_out vals_c, const run_opts& opts, index* nnz, const walk_plan* plan)
{
    if (status s = product_check(n, a, b); !s) return s;
    if (status s = bond1_rowptr_check(n, a, {rowptr_c.n, rowptr_c.arg}); !s) return s;
    return walk_whole<true>(n, m, a, b, rowptr_c, colidx_c, vals_c, opts, nnz, plan);
}

status pattern_all(index n, index m, const tensor_in& a, const tensor_in& b, index_out rowptr_c, index_out colidx_c,
                   const run_opts& opts, index* nnz, const walk_plan* plan)
{
    if (status s = bond1_rowptr_check(n, a, {rowptr_c.n, rowptr_c.arg}); !s) return s;
    return walk_whole<false>(n, m, a, b, rowptr_c, colidx_c, {}, opts, nnz, plan);
}

status product_walk(index n, index m, const tensor_in& a, const tensor_in& b, index_out rowptr_c, index_out colidx_r,
                    value_out vals_r, const run_opts& opts, walk_shares* got, const walk_plan* plan)
{
    *got = {};
    if (status s = product_check(n, a, b); !s) return s;
    if (status s = bond1_rowptr_check(n, a, {rowptr_c.n, rowptr_c.arg}); !s) return s;
    index nnz = 0;
    return walk_whole<true>(n, m, a, b, rowptr_c, colidx_r, vals_r, opts, &nnz, plan, got);
}

status pattern_walk(index n, index m, const tensor_in& a, const tensor_in& b, index_out rowptr_c, index_out colidx_r,
                    const run_opts& opts, walk_shares* got, const walk_plan* plan)
{
    *got = {};
    if (status s = bond1_rowptr_check(n, a, {rowptr_c.n, rowptr_c.arg}); !s) return s;
    index nnz = 0;
    return walk_whole<false>(n, m, a, b, rowptr_c, colidx_r, {}, opts, &nnz, plan, got);
}

void pack_walk(const walk_shares& got, index states, index_out rowptr_c, const index* colidx_r, const double* vals_r,
               index_out colidx_c, value_out vals_c, const run_opts& opts)
{
    const int nb = got.split.nb;
    index to[max_workers + 1] = {};  // block k's place in the outputs: to[k] .. to[k+1]-1
    for (int k = 0; k < nb; k++) to[k + 1] = to[k] + got.count[k];
    const index rows = got.split.bounds[nb] - 1, nnz = to[nb];
    // Pieces of C's entries (and of its rows) of at least product_pack_piece bytes, one a thread.
    const std::uint64_t piece = static_cast<std::uint64_t>(std::max<index>(product_pack_piece, 1));
    const std::uint64_t bytes = static_cast<std::uint64_t>(nnz) * 8 * static_cast<std::uint64_t>(1 + states);
    const int nw = static_cast<int>(std::clamp<std::uint64_t>(bytes / piece, 1, static_cast<std::uint64_t>(std::clamp(opts.threads, 1, max_workers))));
    run_blocks(nw, [&](int w) {
        // Entries lo .. hi-1 of C, cut at whole cache lines of colidx; rows r0 .. r1-1.
        const index lo = std::min(nnz, nnz / nw * w / 8 * 8), hi = w + 1 == nw ? nnz : std::min(nnz, nnz / nw * (w + 1) / 8 * 8);
        const index r0 = 1 + rows / nw * w, r1 = w + 1 == nw ? rows + 1 : 1 + rows / nw * (w + 1);
        for (int k = 0; k < nb; k++) {
            const index e0 = std::max(lo, to[k]), e1 = std::min(hi, to[k + 1]);
            if (e0 < e1) {
                const index from = got.at[k] + (e0 - to[k]);
                std::memcpy(colidx_c.p + e0, colidx_r + from, static_cast<std::size_t>(e1 - e0) * sizeof(index));
                if (states > 0)
                    std::memcpy(vals_c.p + e0 * states, vals_r + from * states,
                                static_cast<std::size_t>((e1 - e0) * states) * sizeof(double));
            }
            const index by = got.at[k] - to[k];
            const index i0 = std::max(r0, got.split.bounds[k]), i1 = std::min(r1, got.split.bounds[k + 1]);
            if (by != 0)
                for (index i = i0; i < i1; i++) rowptr_c.p[i - 1] -= by;
        }
    });
}

}  // namespace spk
