// product.cpp: the numeric pass of C = A*B, columns and every state's sums in one marker walk.
#include "core/product.h"

#include <algorithm>
#include <cstdint>

#include "core/ahead.h"
#include "core/blocks.h"
#include "core/scratch.h"

namespace core {

index product_threads_from = index{1} << 18;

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

}  // namespace core
