// product.cpp: C = A*B with values or its pattern alone in one marker walk, the one walk's move, and the driver.
#include "product.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "ahead.h"
#include "blocks.h"
#include "pattern.h"
#include "scratch.h"

namespace spk {

namespace {

// What every block of a walk reads and writes: C's columns cj and, with values, cx[states x];
// cols_b: B's entries with values (0 without).
struct walk_job {
    index m, states, cols_b;
    const tensor_in &a, &b;
    index* cj;
    double* cx;
    const run_opts& opts;  // how the call may be stopped
};

// A worker's scratch: marker[m] (zero at start), seen[rows of B], the rows already checked.
struct worker {
    scratch marker, seen;
    bool alloc(index m, index rows_b) { return marker.alloc({m}) && seen.alloc({(rows_b + 7) / 8}); }
    void release()
    {
        marker.release();
        seen.release();
    }
};

// Row j of B, the first time A selects it: inside colidx_b, its columns in 1..m and, with
// values, its entries inside vals_b (vals_first: that test before the columns').
template <bool values, bool vals_first>
CORE_COLD status check_row_b(index j, index qa, index qe, const walk_job& job)
{
    const index_in bp = job.b.rowptr, bj = job.b.colidx;
    if (qa < 1 || qe - 1 > bj.n) return bad_range(bp.arg, j, qa, qe - 1, bj.arg, bj.n);
    const auto short_vals = [&] {
        return short_array(job.b.vals.arg, job.cols_b, static_cast<std::uint64_t>(qe - 1), "columns",
                           "one per entry of B reached");
    };
    if (values && vals_first && qe - 1 > job.cols_b) return short_vals();
    for (index q = qa; q < qe; q++)
        if (!in_range(bj.p[q - 1], job.m)) return bad_value(bj.arg, q, bj.p[q - 1], 1, job.m, "a column of C");
    if (values && !vals_first && qe - 1 > job.cols_b) return short_vals();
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

// The output policies of the marker walk. Each says where row i of C starts (begin, which also
// gives lim, one past the last position the row may take), what ends a row (end) and the fault
// when a new column does not fit (too_many).
//   values: the marker holds the column's position in C and a column is new when that is below
//     the row's start; without, the marker holds the row's number (no store waits on its load).
//   zero_each: the values at the next free position start from 0 just before each candidate, as
//     a row's size is not known before its walk; otherwise the row's values are zeroed at begin.

// product_vals: C's rows as rowptr_c gives them; every row must end where the next begins.
struct given_rows {
    static constexpr bool values = true, zero_each = false, vals_first = true;
    index_in rp;
    index begin(index i, index, index* lim, const walk_job& job) const
    {
        const index rs = rp.p[i - 1];
        *lim = rp.p[i];
        // The row's values start from 0 here, just before its terms land on them, rather than in
        // a pass of their own over the whole output: each line is first touched once, and warm.
        std::fill(job.cx + (rs - 1) * job.states, job.cx + (*lim - 1) * job.states, 0.0);
        return rs;
    }
    status end(index i, index pos, index lim) const
    {
        return pos != lim ? bad_value(rp.arg, i + 1, lim, pos, pos, "the end of the row of C before it") : status{};
    }
    status too_many(index rs, index lim) const { return spk::too_many(rp.arg, lim - rs, "a row of the product"); }
};

// The one walk: row i starts where row i-1 ended, the block's first at position base+1, and
// its entries stay below lim (one past its share of the bound); rp[n+1] gets the row starts.
template <bool with_values>
struct walked_rows {
    static constexpr bool values = with_values, zero_each = true, vals_first = false;
    index* rp;
    index base;
    int room_arg;  // the output whose room a misused plan overruns
    index begin(index i, index pos, index*, const walk_job&) const { return rp[i - 1] = pos; }
    static status end(index, index, index) { return {}; }
    status too_many(index, index lim) const { return spk::too_many(room_arg, lim - 1 - base, "the product"); }
};

// z[0..S-1] = 0 + x .* y: a new entry's first terms, as add_terms on values zeroed just before.
template <int S>
CORE_INLINE void start_terms(double* CORE_RESTRICT z, const double* x, const double* y, index states)
{
    if constexpr (S > 0) {
        for (int t = 0; t < S; t++) z[t] = 0.0 + x[t] * y[t];
    } else {
        for (index t = 0; t < states; t++) z[t] = 0.0 + x[t] * y[t];
    }
}

// The candidates of entries qa .. qe-1 of B's row against x, A's states of one entry, in the
// current row of C, the next new column going to pos. Two ways to store, the same output:
//   branch: only a new column is stored (at pos, its terms started there), an old one adds its
//     terms where it is; fastest where the marker test is foreseen (most candidates new, or a
//     pattern that repeats row after row, W1 and W2);
//   otherwise every candidate stores its column at its position (a new column at pos, an old one
//     again where it is) and adds its terms there, so no branch hangs on the marker test; without
//     values every candidate stores at pos and only a new one keeps it (W3's random rows, where
//     about half the candidates are new and the branch is foreseen no better than a coin).
// The caller makes sure every new column fits (checked: pos may reach lim for an old one).
template <class Out, int S, bool branch, bool checked = false>
CORE_INLINE index put_terms(index qa, index qe, index mark, index pos, index lim, const double* x,
                            const walk_job& job, index* marker, index states)
{
    const index* bj = job.b.colidx.p;
    const double* bx = job.b.vals.p;
    for (index q = qa; q < qe; q++) {
        const index col = bj[q - 1], at = marker[col - 1];
        const bool fresh = at < mark;
        if constexpr (branch) {
            if (fresh) {
                marker[col - 1] = Out::values ? pos : mark;
                job.cj[pos - 1] = col;
                if constexpr (Out::values) start_terms<S>(job.cx + (pos - 1) * states, x, bx + (q - 1) * states, states);
                pos++;
            } else if constexpr (Out::values) {
                add_terms<S>(job.cx + (at - 1) * states, x, bx + (q - 1) * states, states);
            }
        } else if constexpr (!Out::values) {
            marker[col - 1] = mark;
            if (!checked || fresh) job.cj[pos - 1] = col;
            pos += fresh;
        } else {
            const index e = fresh ? pos : at;
            marker[col - 1] = e;
            job.cj[e - 1] = col;
            if (Out::zero_each && (!checked || pos < lim)) std::fill(job.cx + (pos - 1) * states, job.cx + pos * states, 0.0);
            add_terms<S>(job.cx + (e - 1) * states, x, bx + (q - 1) * states, states);
            pos += fresh;
        }
    }
    return pos;
}

// The marker walk of C = A*B on block blk of A's rows, C's next position *pos. A column is new
// to row i when its marker is below the row's mark: marks only grow along the rows, so the
// marker is never cleared. A row of B is checked the first time A selects it (seen); a B row
// whose candidates might overrun the row's room is walked one candidate at a time, each
// checked. With ahead, B's rows are fetched ahead: their pointers 16 entries ahead, their
// columns and values 8 ahead (core/ahead.h).
template <class Out, int S, bool ahead, bool branch>
status marker_walk(const row_block& blk, const walk_job& job, worker& ws, const Out& out, index* pos_io, index lim_io)
{
    const index states = S > 0 ? S : job.states;
    const index *ap = job.a.rowptr.p, *aj = job.a.colidx.p, *bp = job.b.rowptr.p, *bj = job.b.colidx.p;
    const index na = job.a.colidx.n, rows_b = job.b.rows();
    const double *ax = job.a.vals.p, *bx = job.b.vals.p;
    index* marker = ws.marker.data();
    unsigned char* seen = reinterpret_cast<unsigned char*>(ws.seen.data());
    const listed_rows b_rows{aj, na, bp, rows_b, job.b.colidx.n};  // the B rows A's entries select
    stop_check stop(job.opts, blk.on_caller());
    index pos = *pos_io, lim = lim_io;

    for (index i = blk.first; i < blk.last; i++) {
        const index rs = out.begin(i, pos, &lim, job), mark = Out::values ? rs : i;
        pos = rs;
        const index pa = ap[i - 1], pe = ap[i];  // A's row i: entries pa .. pe-1
        if (pe > pa && (pa < 1 || pe > na + 1)) return bad_range(job.a.rowptr.arg, i, pa, pe - 1, job.a.colidx.arg, na);
        for (index p = pa; p < pe; p++) {
            if constexpr (ahead) {
                fetch_pointers(b_rows, p + 15);
                index lo, hi;
                if (fetched_range(b_rows, p + 7, &lo, &hi)) {
                    CORE_PREFETCH(bj + lo - 1);
                    if (Out::values && lo <= job.cols_b) CORE_PREFETCH(bx + (lo - 1) * states);
                }
            }
            const index j = aj[p - 1];
            if (!in_range(j, rows_b)) return bad_value(job.a.colidx.arg, p, j, 1, rows_b, "a row of B");
            const index qa = bp[j - 1], qe = bp[j];
            if (qe <= qa) continue;
            if (!seen[j - 1]) {
                if (status s = check_row_b<Out::values, Out::vals_first>(j, qa, qe, job); !s) return s;
                seen[j - 1] = 1;
            }
            if (stop.spend(qe - qa)) return interrupted();  // a checked row: qe - qa is its length
            const double* x = Out::values ? ax + (p - 1) * states : nullptr;
            if (CORE_EXPECT_FALSE(lim - pos < qe - qa)) {
                for (index q = qa; q < qe; q++) {
                    if (marker[bj[q - 1] - 1] < mark && pos == lim) return out.too_many(rs, lim);
                    pos = put_terms<Out, S, branch, true>(q, q + 1, mark, pos, lim, x, job, marker, states);
                }
            } else {
                pos = put_terms<Out, S, branch>(qa, qe, mark, pos, lim, x, job, marker, states);
            }
        }
        if (status s = out.end(i, pos, lim); !s) return s;
    }
    *pos_io = pos;
    return {};
}

// The walk with the state count fixed at compile time for the common ones: f.template
// operator()<S>() for S = 1, 2, 4 or 0 (any).
template <class F>
status by_states(index states, const F& f)
{
    switch (states) {
    case 1: return f.template operator()<1>();
    case 2: return f.template operator()<2>();
    case 4: return f.template operator()<4>();
    default: return f.template operator()<0>();
    }
}

// rowptr_c: n+1 elements, starting at 1, never decreasing, inside colidx_c and vals_c.
status check_rowptr_c(index n, index_in rp, index_out colidx_c, value_out vals_c, index states)
{
    const std::uint64_t need = std::max<std::uint64_t>(rows_plus_one(n), 1);
    if (static_cast<std::uint64_t>(rp.n) < need) return short_array(rp.arg, rp.n, need, "elements", "n+1");
    if (rp.p[0] != 1) return bad_value(rp.arg, 1, rp.p[0], 1, 1, "the start of C");
    const index fit = std::min(colidx_c.n, vals_c.n / states);  // entries of C that fit both outputs
    for (index i = 1; i <= n; i++)
        if (rp.p[i] < rp.p[i - 1] || rp.p[i] - 1 > fit)
            return bad_value(rp.arg, i + 1, rp.p[i], rp.p[i - 1], fit + 1, "a position in C");
    return {};
}

// product_vals after product_check.
status vals_pass(index n, index m, const tensor_in& a, const tensor_in& b, index_in rowptr_c, index_out colidx_c,
                 value_out vals_c, const run_opts& opts)
{
    if (status s = check_rowptr_c(n, rowptr_c, colidx_c, vals_c, a.states); !s) return s;
    const walk_job job{m, a.states, b.vals.n / b.states, a, b, colidx_c.p, vals_c.p, opts};
    // Blocks of rows 1..n by their work, A's entries and C's, one a worker.
    row_blocks<worker> blocks(split_by_cost(n, opts, product_threads_from, [&](std::uint64_t* cum, int) {
        const index *ap = a.rowptr.p, *rp = rowptr_c.p;
        for (index i = 1; i <= n; i++) {
            const index len_a = ap[i] > ap[i - 1] ? ap[i] - ap[i - 1] : 0;  // such a row was checked
            cum[i] = cum[i - 1] + static_cast<std::uint64_t>(len_a + (rp[i] - rp[i - 1]));
        }
    }));
    if (!blocks.alloc([&](const row_block&, worker& ws) { return ws.alloc(m, b.rows()); })) return out_of_memory();
    const given_rows out{rowptr_c};
    const bool branch = branch_pays(n, m, a, b, true);
    const status s = by_states(a.states, [&]<int S>() {
        return blocks.run([&](const row_block& blk, worker& ws) {
            index pos = 1;
            return branch ? marker_walk<given_rows, S, true, true>(blk, job, ws, out, &pos, 0)
                          : marker_walk<given_rows, S, true, false>(blk, job, ws, out, &pos, 0);
        });
    });
    if (!s) return s;
    const index total = n > 0 ? rowptr_c.p[n] - 1 : 0;
    std::fill(colidx_c.p + total, colidx_c.p + colidx_c.n, index{0});
    std::fill(vals_c.p + total * a.states, vals_c.p + vals_c.n, 0.0);
    return {};
}

// Block k's entries move down from its share of the bound (positions offset[k]+1 ..) to follow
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

    void move(const row_block& blk, const index* offset, const walk_job& job, index* rp, bool values)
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
        if (fine && at != offset[k]) {
            for (int j = 0; j < k; j++)
                if (offset[j] < at + mine && at < offset[j] + stored[j].load(std::memory_order_relaxed))
                    moved[j].wait(false, std::memory_order_acquire);
            const index by = offset[k] - at;
            std::memmove(job.cj + at, job.cj + offset[k], static_cast<std::size_t>(mine) * sizeof(index));
            if (values)
                std::memmove(job.cx + at * job.states, job.cx + offset[k] * job.states,
                             static_cast<std::size_t>(mine * job.states) * sizeof(double));
            for (index i = blk.first; i < blk.last; i++) rp[i - 1] -= by;
        }
        done(k);
    }
};

// Every block's walk and, with move, its move, in one start of the threads. count[k]: block k's
// entries (0 when it failed); *nnz: C's entries.
template <bool values, int S, bool ahead, bool branch>
status walk_all(const walk_job& job, index* rp, int room_arg, row_blocks<worker>& blocks, const index* offset,
                bool move, index* count, index* nnz)
{
    block_moves moves;
    const bool several = move && blocks.count() > 1;
    const status s = blocks.run([&](const row_block& blk, worker& ws) {
        const walked_rows<values> out{rp, offset[blk.k], room_arg};
        index pos = offset[blk.k] + 1;
        const status ended = marker_walk<walked_rows<values>, S, ahead, branch>(blk, job, ws, out, &pos, offset[blk.k + 1] + 1);
        moves.walked(blk.k, ended ? pos - 1 - offset[blk.k] : -2);
        if (several) moves.move(blk, offset, job, rp, values);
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

// The one walk of product_all (values) or pattern_all on the plan, its own when none is given;
// with got, each block's entries stay in its share and *got says where (product_walk).
// A fault is the one the two passes would report: the row pass's first, else the walk's own.
template <bool values>
status walk_whole(index n, index m, const tensor_in& a, const tensor_in& b, const product_out& c,
                  const run_opts& opts, index* nnz, const walk_plan* plan, walk_shares* got = nullptr)
{
    if (status s = bond1_rowptr_check(n, a, {c.rowptr.n, c.rowptr.arg}); !s) return s;
    walk_plan own;
    if (!plan) {
        if (status s = product_bound(n, m, a, b, opts, &own); !s) return s;
        plan = &own;
    }
    const index states = values ? a.states : 1;
    const index fit = values ? std::min(c.colidx.n, c.vals.n / states) : c.colidx.n;
    if (plan->bound > fit) return too_many(c.colidx.arg, fit, "the product");
    const walk_job job{m, states, values ? b.vals.n / states : 0, a, b, c.colidx.p, values ? c.vals.p : nullptr, opts};
    row_blocks<worker> blocks(plan->split);
    if (!blocks.alloc([&](const row_block&, worker& ws) { return ws.alloc(m, b.rows()); })) return out_of_memory();
    const index whole[2] = {0, plan->bound};  // the call as one block, when the workers' scratch failed
    const index* offset = blocks.count() == plan->split.nb ? plan->offset : whole;
    index count[max_workers] = {};
    const auto walk = [&]<int S>() {
        const auto on = [&]<bool ahead, bool branch>() {
            return walk_all<values, S, ahead, branch>(job, c.rowptr.p, c.colidx.arg, blocks, offset, !got, count, nnz);
        };
        if (plan->ahead) return plan->branch ? on.template operator()<true, true>() : on.template operator()<true, false>();
        return plan->branch ? on.template operator()<false, true>() : on.template operator()<false, false>();
    };
    status s;
    if constexpr (values)
        s = by_states(states, walk);
    else
        s = walk.template operator()<1>();
    if (got) {
        *got = {};
        got->split.nb = blocks.count();
        for (int k = 0; k < blocks.count(); k++) {
            got->split.bounds[k] = blocks.block(k).first;
            got->split.bounds[k + 1] = blocks.block(k).last;
            got->at[k] = offset[k];
            got->count[k] = count[k];
        }
        got->nnz = *nnz;
    }
    if (!s) {
        if (s.code != status::bad_input) return s;
        const status rows_first = bond1_rowptr(n, m, a, b, c.rowptr, opts);
        return rows_first ? s : rows_first;
    }
    rowptr_tail(n, c.rowptr, *nnz);
    return {};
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
    return vals_pass(n, m, a, b, rowptr_c, colidx_c, vals_c, opts);
}

status product_all(index n, index m, const tensor_in& a, const tensor_in& b, const product_out& c,
                   const run_opts& opts, index* nnz, const walk_plan* plan)
{
    if (status s = product_check(n, a, b); !s) return s;
    return walk_whole<true>(n, m, a, b, c, opts, nnz, plan);
}

status pattern_all(index n, index m, const tensor_in& a, const tensor_in& b, const product_out& c,
                   const run_opts& opts, index* nnz, const walk_plan* plan)
{
    return walk_whole<false>(n, m, a, b, c, opts, nnz, plan);
}

status product_walk(index n, index m, const tensor_in& a, const tensor_in& b, const product_out& room,
                    const run_opts& opts, walk_shares* got, const walk_plan* plan)
{
    *got = {};
    if (status s = product_check(n, a, b); !s) return s;
    index nnz = 0;
    return walk_whole<true>(n, m, a, b, room, opts, &nnz, plan, got);
}

status pattern_walk(index n, index m, const tensor_in& a, const tensor_in& b, const product_out& room,
                    const run_opts& opts, walk_shares* got, const walk_plan* plan)
{
    *got = {};
    index nnz = 0;
    return walk_whole<false>(n, m, a, b, room, opts, &nnz, plan, got);
}

namespace {

// With values the one walk pays only where its outputs, made at the bound, are cut in place. A
// room packed into outputs made anew is fresh memory of 2.4x C on W3 that the call first
// touches: in fresh Octave processes (W3, one thread) its first call took 0.7-2.9 s against
// 0.2-0.9 s for the two walks on outputs of C's size, at about the same median (0.17-0.25 s
// against 0.19-0.31 s). Without values the second walk saved costs more than the pack at every
// thread count (1.5-2.4x at 1, 2, 4, 8 threads), for one column an entry: the multi-factor
// tuples (cols > 1), whose room and pack move several words for each candidate their walk saves,
// lose to the count walk (0.9-0.95x, bond2_pattern and outer2_pairs at 1 and 8 threads).
bool one_walk_pays(bool values, index cols, bool cuts_in_place) { return cuts_in_place || (!values && cols == 1); }

// bond1's walks (values: bond1_product's, else bond1_pattern's), once A's rows are checked.
template <bool values>
struct bond1_walks final : product_walks {
    const product_call& c;
    const run_opts& opts;
    bond1_walks(const product_call& call, const run_opts& o) : c(call), opts(o) { states = values ? c.a.states : 0; }
    status plan(walk_plan* plan) const override { return product_bound(c.n, c.m, c.a, c.b, opts, plan); }
    status walk(const product_out& room, const walk_plan& plan, walk_shares* got, index* nnz) const override
    {
        return walk_whole<values>(c.n, c.m, c.a, c.b, room, opts, nnz, &plan, got);
    }
    status count(index_out rowptr) const override { return bond1_rowptr(c.n, c.m, c.a, c.b, rowptr, opts); }
    status fill(const product_out& o) const override
    {
        if (!values) return bond1_colidx(c.n, c.m, c.a, c.b, o.colidx, opts);
        return vals_pass(c.n, c.m, c.a, c.b, {o.rowptr.p, o.rowptr.n, o.rowptr.arg}, o.colidx, o.vals, opts);
    }
};

}  // namespace

status run_walks(const product_walks& w, index rows_c, product_maker& out, const run_opts& opts, product_out* made)
{
    const index_out rowptr_c = out.rowptr(rows_c);
    if (out.failed()) return {};
    const index states = w.states, cols = out.at.cols;
    const bool values = states > 0;
    walk_plan plan;
    if (one_walk_pays(values, cols, out.cuts_in_place()) && w.plan(&plan)) {
        // One walk on outputs made at the bound, then cut to C or packed into outputs of its size.
        bool had_c = false, had_v = !values;
        const index_out colidx_r = out.columns_at_bound(plan.bound, &had_c);
        const value_out vals_r = values && had_c ? out.values_at_bound(states, plan.bound, &had_v) : value_out{};
        if (out.failed()) return {};
        if (had_c && had_v) {
            const product_out room{rowptr_c, colidx_r, vals_r};
            index nnz = 0;
            if (!out.cuts_in_place()) {  // the cut would copy: the pack is that copy, on threads
                report_path(opts, "one walk at a bound, packed");
                walk_shares got;
                if (status s = w.walk(room, plan, &got, &nnz); !s) return s;
                got.cols = cols, got.ld = plan.bound;
                const index_out colidx_c = out.columns_anew(got.nnz);
                const value_out vals_c = values ? out.values_anew(states, got.nnz) : value_out{};
                if (out.failed()) return {};
                pack_shares(got, states, colidx_r.p, vals_r.p, {rowptr_c, colidx_c, vals_c}, opts);
                if (made) *made = {rowptr_c, colidx_c, vals_c};
                return {};
            }
            report_path(opts, "one walk at a bound, cut");
            if (status s = w.walk(room, plan, nullptr, &nnz); !s) return s;
            // where the cut left them: it may move them (a copy, or a shrink that moves)
            index* colidx = static_cast<index*>(out.cut(out.at.colidx, nnz, cols));
            double* vals = values ? static_cast<double*>(out.cut(out.at.vals, states, nnz)) : nullptr;
            if (made) *made = {rowptr_c, {colidx, nnz * cols, colidx_r.arg}, {vals, nnz * states, vals_r.arg}};
            return {};
        }
    }
    // Two walks: C's row pointers, then its columns (and values) on outputs of its size.
    report_path(opts, "two walks, count then fill");
    if (status s = w.count(rowptr_c); !s) return s;
    const index nnz = rowptr_c.p[rows_c - 1] - 1;
    const index_out colidx_c = out.columns(nnz);
    const value_out vals_c = values ? out.values(states, nnz) : value_out{};
    if (out.failed()) return {};
    if (made) *made = {rowptr_c, colidx_c, vals_c};
    return w.fill({rowptr_c, colidx_c, vals_c});
}

status run_product(const product_call& c, product_maker& out, const run_opts& opts)
{
    if (status s = product_check(c.n, c.a, c.b); !s) return s;  // before any output exists
    if (status s = pointers_check(c.n, c.a, c.b); !s) return s;
    return run_walks(bond1_walks<true>(c, opts), c.rows_c, out, opts);
}

status run_pattern(const product_call& c, product_maker& out, const run_opts& opts)
{
    if (status s = bond1_rowptr_check(c.n, c.a, {c.rows_c, c.a.rowptr.arg}); !s) return s;  // before any output exists
    if (status s = pointers_check(c.n, c.a, c.b); !s) return s;
    return run_walks(bond1_walks<false>(c, opts), c.rows_c, out, opts);
}

}  // namespace spk
