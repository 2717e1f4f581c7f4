// pattern.cpp: symbolic passes of C = A*B by a marker array.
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

}  // namespace core
