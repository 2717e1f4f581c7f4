// product.cpp: the numeric pass of C = A*B: one marker walk storing C's columns and summing the
// terms of every state at once.
#include "core/product.h"

#include <algorithm>
#include <cstdint>

#include "core/ahead.h"
#include "core/scratch.h"
#include "core/threads.h"

namespace core {

index product_threads_from = index{1} << 18;

namespace {

// What every block of the walk reads and writes; cols_a, cols_b: entries with values.
struct job {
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
};

// rowptr_c: n+1 elements, starting at 1, never decreasing, inside colidx_c and vals_c.
status check_rowptr_c(index n, const job& w)
{
    const index_in rp = w.rp;
    const std::uint64_t need = std::max<std::uint64_t>(rows_plus_one(n), 1);
    if (static_cast<std::uint64_t>(rp.n) < need) return short_array(rp.arg, rp.n, need, "elements", "n+1");
    if (rp.p[0] != 1) return bad_value(rp.arg, 1, rp.p[0], 1, 1, "the start of C");
    const index room = std::min(w.cj.n, w.cx.n / w.states);  // entries of C that fit both outputs
    for (index i = 1; i <= n; i++)
        if (rp.p[i] < rp.p[i - 1] || rp.p[i] - 1 > room)
            return bad_value(rp.arg, i + 1, rp.p[i], rp.p[i - 1], room + 1, "a position in C");
    return {};
}

// Row j of B, the first time A selects it: inside colidx_b and vals_b, its columns in 1..m.
CORE_COLD status check_row_b(index j, index qa, index qe, const job& w)
{
    const index_in bp = w.b.rowptr, bj = w.b.colidx;
    if (qa < 1 || qe - 1 > bj.n) return bad_range(bp.arg, j, qa, qe - 1, bj.arg, bj.n);
    if (qe - 1 > w.cols_b)
        return short_array(w.b.vals.arg, w.cols_b, static_cast<std::uint64_t>(qe - 1), "columns",
                           "one per entry of B reached");
    for (index q = qa; q < qe; q++)
        if (!in_range(bj.p[q - 1], w.m)) return bad_value(bj.arg, q, bj.p[q - 1], 1, w.m, "a column of C");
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
CORE_INLINE index put_terms(index qa, index qe, index rs, index pos, const double* x, const job& w, index* marker,
                            index states)
{
    const index* bj = w.b.colidx.p;
    const double* bx = w.b.vals.p;
    for (index q = qa; q < qe; q++) {
        const index col = bj[q - 1], at = marker[col - 1];
        const bool fresh = at < rs;
        const index e = fresh ? pos : at;
        marker[col - 1] = e;
        w.cj.p[e - 1] = col;
        pos += fresh;
        add_terms<S>(w.cx.p + (e - 1) * states, x, bx + (q - 1) * states, states);
    }
    return pos;
}

// Rows first..last-1 of C. A column is new to row i when its marker is below the row's start
// rs: positions only grow along the rows, so the marker is never cleared. A B row whose
// candidates might overrun the row's room is walked one candidate at a time, each checked.
template <int S>
status walk(index first, index last, const job& w, worker& ws)
{
    const index states = S > 0 ? S : w.states;
    const index *ap = w.a.rowptr.p, *aj = w.a.colidx.p, *bp = w.b.rowptr.p, *bj = w.b.colidx.p;
    const index rows_b = w.b.rows();
    const double *ax = w.a.vals.p, *bx = w.b.vals.p;
    index* marker = ws.marker.data();
    unsigned char* seen = reinterpret_cast<unsigned char*>(ws.seen.data());
    const listed_rows b_rows{aj, w.a.colidx.n, bp, rows_b, w.b.colidx.n};  // the B rows A's entries select
    const bool caller = first == 1;  // block 0, on the calling thread, may ask the host
    index budget = poll_every;        // candidates left before the stop flag is asked again

    for (index i = first; i < last; i++) {
        const index rs = w.rp.p[i - 1], re = w.rp.p[i];  // row i of C: positions rs .. re-1
        // The row's values start from 0 here, just before its terms land on them, rather than in
        // a pass of their own over the whole output: each line is first touched once, and warm.
        std::fill(w.cx.p + (rs - 1) * states, w.cx.p + (re - 1) * states, 0.0);
        index pos = rs;
        for (index p = ap[i - 1]; p < ap[i]; p++) {
            // B's rows come in random order: their pointers asked for 16 entries ahead, their
            // columns and values 8 ahead (core/ahead.h).
            fetch_pointers(b_rows, p + 15);
            index lo, end;
            if (fetched_range(b_rows, p + 7, &lo, &end)) {
                CORE_PREFETCH(bj + lo - 1);
                if (lo <= w.cols_b) CORE_PREFETCH(bx + (lo - 1) * states);
            }
            const index j = aj[p - 1];
            if (!in_range(j, rows_b)) return bad_value(w.a.colidx.arg, p, j, 1, rows_b, "a row of B");
            const index qa = bp[j - 1], qe = bp[j];
            if (qe <= qa) continue;
            if (!seen[j - 1]) {
                if (status s = check_row_b(j, qa, qe, w); !s) return s;
                seen[j - 1] = 1;
            }
            if ((budget -= qe - qa) < 0) {  // a checked row: qe - qa is its length
                budget = poll_every;
                if (stop_requested(w.opts, caller)) return interrupted();
            }
            const double* x = ax + (p - 1) * states;
            if (CORE_EXPECT_FALSE(re - pos < qe - qa)) {
                for (index q = qa; q < qe; q++) {
                    if (marker[bj[q - 1] - 1] < rs && pos == re) return too_many(w.rp.arg, re - rs, "a row of the product");
                    pos = put_terms<S>(q, q + 1, rs, pos, x, w, marker, states);
                }
            } else {
                pos = put_terms<S>(qa, qe, rs, pos, x, w, marker, states);
            }
        }
        if (pos != re) return bad_value(w.rp.arg, i + 1, re, pos, pos, "the end of the row of C before it");
    }
    return {};
}

template <int S>
status walk_blocks(const job& w, const index* bounds, int nb, worker* ws)
{
    status st[max_workers];
    run_blocks(nb, [&](int k) { st[k] = walk<S>(bounds[k], bounds[k + 1], w, ws[k]); });
    for (int k = 0; k < nb; k++)
        if (!st[k]) return st[k];  // the first block that fails: where the walk in one piece stops
    return {};
}

status run_walk(const job& w, const index* bounds, int nb, worker* ws)
{
    switch (w.states) {
    case 1: return walk_blocks<1>(w, bounds, nb, ws);
    case 2: return walk_blocks<2>(w, bounds, nb, ws);
    case 4: return walk_blocks<4>(w, bounds, nb, ws);
    default: return walk_blocks<0>(w, bounds, nb, ws);
    }
}

// Blocks of rows 1..n by their work (A's entries and C's), one a worker: a single block when
// threads are not asked for, the work is small or the table cannot be had.
int plan(index n, const job& w, const run_opts& opts, index* bounds)
{
    bounds[0] = 1;
    bounds[1] = n + 1;
    const int nw = workers(opts, n);
    if (nw < 2) return 1;
    scratch cum_s;
    if (!cum_s.alloc({n + 1})) return 1;
    std::uint64_t* cum = reinterpret_cast<std::uint64_t*>(cum_s.data());
    const index* ap = w.a.rowptr.p;
    for (index i = 1; i <= n; i++) {
        const index len_a = ap[i] > ap[i - 1] ? ap[i] - ap[i - 1] : 0;  // such a row was checked
        cum[i] = cum[i - 1] + static_cast<std::uint64_t>(len_a + (w.rp.p[i] - w.rp.p[i - 1]));
    }
    if (cum[n] < static_cast<std::uint64_t>(std::max<index>(product_threads_from, 0))) return 1;
    split_rows(cum, n, nw, bounds);
    return nw;
}

// Every worker's scratch, on the calling thread before any starts; all released on failure.
bool alloc_workers(worker* ws, int nb, index m, index rows_b)
{
    for (int k = 0; k < nb; k++)
        if (!ws[k].alloc(m, rows_b)) {
            for (int j = 0; j <= k; j++) ws[j].marker.release(), ws[j].seen.release();
            return false;
        }
    return true;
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
    const job w{m, a.states, a.vals.n / a.states, b.vals.n / b.states, a, b, rowptr_c, colidx_c, vals_c, opts};
    if (status s = check_rowptr_c(n, w); !s) return s;
    index bounds[max_workers + 1];
    int nb = plan(n, w, opts, bounds);
    worker ws[max_workers];
    if (!alloc_workers(ws, nb, m, b.rows())) {
        if (nb == 1) return out_of_memory();
        nb = 1;  // one thread needs less
        bounds[1] = n + 1;
        if (!alloc_workers(ws, nb, m, b.rows())) return out_of_memory();
    }
    if (status s = run_walk(w, bounds, nb, ws); !s) return s;
    const index total = n > 0 ? rowptr_c.p[n] - 1 : 0;
    std::fill(colidx_c.p + total, colidx_c.p + colidx_c.n, index{0});
    std::fill(vals_c.p + total * a.states, vals_c.p + vals_c.n, 0.0);
    return {};
}

}  // namespace core
