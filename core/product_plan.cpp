// product_plan.cpp: the plan of the one walk of C = A*B (its bound, split, fetch-ahead and store) and the pack of its shares.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "blocks.h"
#include "product.h"
#include "scratch.h"

namespace spk {

index product_threads_from = threads_pay_from;
index product_pack_piece = index{4} << 20;

namespace {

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

// Row i's share of the bound from the length of A's row alone: as many entries as B's longest
// row holds for each of its entries, at most m; at least row_bound, and 0 where row_bound is.
// longest = B's longest row, fit = m / longest (the row lengths whose product stays below m).
std::uint64_t length_bound(index i, index m, const tensor_in& a, std::uint64_t longest, std::uint64_t fit)
{
    const index pa = a.rowptr.p[i - 1], pe = a.rowptr.p[i];
    if (pe <= pa || pa < 1 || pe > a.colidx.n + 1) return 0;
    const std::uint64_t len = static_cast<std::uint64_t>(pe - pa);
    return len > fit ? static_cast<std::uint64_t>(m) : len * longest;
}

// How the bound is counted: entry by entry (row_bound), or by A's row lengths (length_bound,
// by_length) where B's rows are alike in length: the latter reads A's row pointers alone, not
// A's entries and the B rows they select (the whole plan of W2: 1.2 ms against 3.9).
struct bound_rule {
    bool by_length = false;
    std::uint64_t longest = 0, fit = 0;  // B's longest row, m / longest
    std::uint64_t by_longest = 0;        // the whole bound by length
    std::uint64_t row(index i, index m, const tensor_in& a, const tensor_in& b) const
    {
        return by_length ? length_bound(i, m, a, longest, fit) : row_bound(i, m, a, b);
    }
};

// The rule for rows 1..rows: by length when that bound is at most twice the count entry by
// entry whatever rows A's entries select (it is at most twice the bound by B's shortest row),
// and within 1/8 of it on 64 rows of A spread over it (so a few short rows of B, as at W2's grid
// edges, leave it close). On W1-W3 the two bounds differ by at most 0.1 %.
bound_rule bound_rule_of(index rows, index m, const tensor_in& a, const tensor_in& b)
{
    bound_rule r;
    const index *bp = b.rowptr.p, rows_b = b.rows();
    std::uint64_t shortest = UINT64_MAX;
    for (index j = 1; j <= rows_b; j++) {
        const std::uint64_t len = bp[j] > bp[j - 1] ? static_cast<std::uint64_t>(bp[j]) - static_cast<std::uint64_t>(bp[j - 1]) : 0;
        shortest = std::min(shortest, len);
        r.longest = std::max(r.longest, len);
    }
    if (rows_b < 1 || shortest == 0 || m < 1) return r;
    const std::uint64_t cap = static_cast<std::uint64_t>(m), fit_shortest = cap / shortest;
    r.fit = cap / r.longest;
    std::uint64_t by_shortest = 0;
    for (index i = 1; i <= rows; i++) {
        r.by_longest = add_sat(r.by_longest, length_bound(i, m, a, r.longest, r.fit));
        by_shortest = add_sat(by_shortest, length_bound(i, m, a, shortest, fit_shortest));
    }
    if (r.by_longest / 2 > by_shortest) return r;
    std::uint64_t counted = 0, by_length = 0;
    for (index s = 0; s < 64 && rows > 0; s++) {
        const index i = 1 + s * (rows - 1) / 63;
        counted = add_sat(counted, row_bound(i, m, a, b));
        by_length = add_sat(by_length, length_bound(i, m, a, r.longest, r.fit));
    }
    r.by_length = by_length - by_length / 8 <= counted;
    return r;
}

// The whole bound of rows 1..rows, counted on the calling thread.
std::uint64_t whole_bound(index rows, index m, const tensor_in& a, const tensor_in& b, const bound_rule& rule)
{
    if (rule.by_length) return rule.by_longest;
    std::uint64_t total = 0;
    for (index i = 1; i <= rows; i++) total = add_sat(total, row_bound(i, m, a, b));
    return total;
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

}  // namespace

// Whether the walk's store should branch on the marker test (put_terms): where the test is
// foreseen, that is where a row's sequence of new and old candidates is the one of the row before
// at the same places (a stencil such as W2's, or nearly all new as on W1). Judged on 32 pairs of
// consecutive rows of A, at most 1024 candidates a row, each row's columns in a small table: the
// branch pays when at most 1/16 of the places compared differ with values, 1/32 without (whose
// store without the branch is cheaper). Measured (one thread, warm memory): W1 and W2 walk
// 1.2-1.3x faster with it (0.05 % and 0.5 % of the places differ), W3's random rows (0.32 differ
// in the sample) 2.5-4x slower; on W3's A times 2000-by-m random B rows the branch pays with
// values from m = 32000 on (0.06 differ) and without from 64000 on.
bool branch_pays(index n, index m, const tensor_in& a, const tensor_in& b, bool values)
{
    constexpr int cap = 1024, slots = 2 * cap, pairs = 32;
    const index *ap = a.rowptr.p, *aj = a.colidx.p, *bp = b.rowptr.p, *bj = b.colidx.p;
    const index na = a.colidx.n, rows_b = b.rows(), len_b = b.colidx.n;
    index table[slots];
    bool before[cap];  // the row before: whether each of its candidates was new
    // Row i's candidates in order, each new or not, to f(t, new) for t < cap; false when the row
    // cannot be read (the walk refuses it).
    const auto walk_row = [&](index i, const auto& f) {
        const index pa = ap[i - 1], pe = ap[i];
        if (pe <= pa) return true;
        if (pa < 1 || pe > na + 1) return false;
        std::fill(table, table + slots, index{0});
        int t = 0;
        for (index p = pa; p < pe && t < cap; p++) {
            const index j = aj[p - 1];
            if (!in_range(j, rows_b)) return false;
            const index qa = bp[j - 1], qe = bp[j];
            if (qe > qa && (qa < 1 || qe - 1 > len_b)) return false;
            for (index q = qa; q < qe && t < cap; q++, t++) {
                const index col = bj[q - 1];
                if (!in_range(col, m)) return false;
                auto h = static_cast<unsigned>((static_cast<std::uint64_t>(col) * 0x9E3779B97F4A7C15u) >> 53);  // 11 bits
                while (table[h] != 0 && table[h] != col) h = (h + 1) % slots;
                f(t, table[h] == 0);
                table[h] = col;
            }
        }
        return true;
    };
    index compared = 0, differ = 0;
    for (int s = 0; s < pairs && n >= 2; s++) {
        const index i = 1 + s * (n - 2) / (pairs - 1);
        int len = 0;
        if (!walk_row(i, [&](int t, bool fresh) { before[t] = fresh, len = t + 1; })) continue;
        walk_row(i + 1, [&](int t, bool fresh) {
            if (t < len) compared++, differ += before[t] != fresh;
        });
    }
    return compared > 0 && (values ? 16 : 32) * differ <= compared;
}

namespace {

// The bound and the blocks for rows 1..rows on nw workers: rows split by their work (A's entries
// and their bound), block k's share of the bound starting at offset[k]. *total: the whole bound.
// Counting the bound takes a pass over A's entries: on nw threads when they reach
// product_threads_from, in blocks balanced by them. One block when the tables cannot be had or
// the work is below product_threads_from.
void plan_blocks(index rows, index m, const tensor_in& a, const tensor_in& b, const bound_rule& rule, int nw,
                 walk_plan* plan, std::uint64_t* total)
{
    scratch cost_s, bound_s;
    if (!cost_s.alloc({rows + 1}) || !bound_s.alloc({rows + 1})) {
        *total = whole_bound(rows, m, a, b, rule);
        return;
    }
    auto* cost = reinterpret_cast<std::uint64_t*>(cost_s.data());    // cost[rows+1], running
    auto* bound = reinterpret_cast<std::uint64_t*>(bound_s.data());  // bound[rows+1], running
    running_lengths(a.rowptr.p, rows, cost);
    const std::uint64_t from = static_cast<std::uint64_t>(std::max<index>(product_threads_from, 0));
    const int counting = cost[rows] < from || rule.by_length ? 1 : nw;
    index by_entries[max_workers + 1];
    split_rows(cost, rows, counting, by_entries);
    run_blocks(counting, [&](int k) {
        for (index i = by_entries[k]; i < by_entries[k + 1]; i++) bound[i] = rule.row(i, m, a, b);
    });
    for (index i = 1; i <= rows; i++) {
        bound[i] = add_sat(bound[i - 1], bound[i]);
        cost[i] = add_sat(cost[i], bound[i]);
    }
    *total = bound[rows];
    if (cost[rows] < from || *total >= static_cast<std::uint64_t>(size_limit)) return;
    plan->split.nb = nw;
    split_rows(cost, rows, nw, plan->split.bounds);
    for (int k = 0; k <= nw; k++) plan->offset[k] = static_cast<index>(bound[plan->split.bounds[k] - 1]);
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
    const bound_rule rule = bound_rule_of(rows, m, a, b);
    if (nw > 1)
        plan_blocks(rows, m, a, b, rule, nw, plan, &total);
    else
        total = whole_bound(rows, m, a, b, rule);
    const std::uint64_t states = static_cast<std::uint64_t>(std::max<index>(a.states, 1));
    if (total >= static_cast<std::uint64_t>(size_limit) / states) return out_of_memory();  // no output of that size exists
    plan->bound = static_cast<index>(total);
    if (plan->split.nb == 1) plan->offset[1] = plan->bound;
    plan->ahead = fetch_ahead_pays(rows, a, b, a.states);
    plan->branch = branch_pays(rows, m, a, b, a.states > 0);
    report_threads(opts, plan->split.nb);
    return {};
}

void pack_shares(const walk_shares& got, index states, const index* colidx_r, const double* vals_r,
                 const product_out& c, const run_opts& opts)
{
    const int nb = got.split.nb;
    index to[max_workers + 1] = {};  // block k's place in the outputs: to[k] .. to[k+1]-1
    for (int k = 0; k < nb; k++) to[k + 1] = to[k] + got.count[k];
    const index rows = got.split.bounds[nb] - 1, nnz = to[nb];
    // Pieces of C's entries (and of its rows) of at least product_pack_piece bytes, one a thread.
    const std::uint64_t piece = static_cast<std::uint64_t>(std::max<index>(product_pack_piece, 1));
    const std::uint64_t bytes = static_cast<std::uint64_t>(nnz) * 8 * static_cast<std::uint64_t>(got.cols + states);
    const int nw = static_cast<int>(std::clamp<std::uint64_t>(bytes / piece, 1, static_cast<std::uint64_t>(std::clamp(opts.threads, 1, max_workers))));
    report_threads(opts, nw);
    run_blocks(nw, [&](int w) {
        // Entries lo .. hi-1 of C, cut at whole cache lines of colidx; rows r0 .. r1-1.
        const index lo = std::min(nnz, nnz / nw * w / 8 * 8), hi = w + 1 == nw ? nnz : std::min(nnz, nnz / nw * (w + 1) / 8 * 8);
        const index r0 = 1 + rows / nw * w, r1 = w + 1 == nw ? rows + 1 : 1 + rows / nw * (w + 1);
        for (int k = 0; k < nb; k++) {
            const index e0 = std::max(lo, to[k]), e1 = std::min(hi, to[k + 1]);
            if (e0 < e1) {
                const index from = got.at[k] + (e0 - to[k]);
                for (index j = 0; j < got.cols; j++)
                    std::memcpy(c.colidx.p + j * nnz + e0, colidx_r + j * got.ld + from,
                                static_cast<std::size_t>(e1 - e0) * sizeof(index));
                if (states > 0)
                    std::memcpy(c.vals.p + e0 * states, vals_r + from * states,
                                static_cast<std::size_t>((e1 - e0) * states) * sizeof(double));
            }
            const index by = got.at[k] - to[k];
            const index i0 = std::max(r0, got.split.bounds[k]), i1 = std::min(r1, got.split.bounds[k + 1]);
            if (by != 0)
                for (index i = i0; i < i1; i++) c.rowptr.p[i - 1] -= by;
        }
    });
}

void pack_in_room(const walk_shares& got, index states, const product_out& room)
{
    // Every entry moves to a place at or below its own and below every later block's entries,
    // so the moves in order never overwrite what is still to move.
    // (A block of no entries moves nothing: the room may be no array at all.)
    index to = 0;
    for (index j = 0; j < got.cols; j++)
        for (int k = 0; k < got.split.nb; k++) {
            const index from = j * got.ld + got.at[k];
            if (got.count[k] > 0)
                std::memmove(room.colidx.p + to, room.colidx.p + from, static_cast<std::size_t>(got.count[k]) * sizeof(index));
            to += got.count[k];
        }
    to = 0;
    for (int k = 0; k < got.split.nb && states > 0; k++) {
        if (got.count[k] > 0)
            std::memmove(room.vals.p + to * states, room.vals.p + got.at[k] * states,
                         static_cast<std::size_t>(got.count[k] * states) * sizeof(double));
        to += got.count[k];
    }
    to = 0;
    for (int k = 0; k < got.split.nb; k++) {
        const index by = got.at[k] - to;
        for (index i = got.split.bounds[k]; i < got.split.bounds[k + 1]; i++) room.rowptr.p[i - 1] -= by;
        to += got.count[k];
    }
}

}  // namespace spk
