// pattern.cpp: symbolic passes of C = A*B by a marker array.
#include "core/pattern.h"

#include <algorithm>

#include "core/scratch.h"

namespace core {
namespace {

// Inputs of bond1_rowptr / bond1_colidx, by position in the call.
enum { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_rowptr_b, in_colidx_b, in_nnz };

// Walks every candidate (entry p of A's row i, entry q of B's row colidx_a(p)) in order and calls
// on_new(c) for each column c not yet seen in row i; on_new returns false when the output is
// full. on_row(i) runs before row i. marker[m]: last row that reached each column, zero at start;
// row numbers only grow, so it is never cleared between rows.
template <bool checked, class OnRow, class OnNew>
status walk(index n, index m, index_in ap, index_in aj, index_in bp, index_in bj, index* marker,
            index room, OnRow on_row, OnNew on_new)
{
    const index nb = bp.n - 1;  // rows of B
    for (index i = 1; i <= n; i++) {
        on_row(i);
        const index pa = ap.p[i - 1], pe = ap.p[i];  // A's row i: entries pa .. pe-1
        if (pe <= pa) continue;
        if (checked && (pa < 1 || pe > aj.n + 1))
            return bad_range(in_rowptr_a, i, pa, pe - 1, in_colidx_a, aj.n);
        for (index p = pa; p < pe; p++) {
            const index j = aj.p[p - 1];
            if (checked && (j < 1 || j > nb)) return bad_value(in_colidx_a, p, j, 1, nb, "a row of B");
            const index qa = bp.p[j - 1], qe = bp.p[j];  // B's row j: entries qa .. qe-1
            if (qe <= qa) continue;
            if (checked && (qa < 1 || qe > bj.n + 1))
                return bad_range(in_rowptr_b, j, qa, qe - 1, in_colidx_b, bj.n);
            for (index q = qa; q < qe; q++) {
                const index c = bj.p[q - 1];
                if (checked && (c < 1 || c > m))
                    return bad_value(in_colidx_b, q, c, 1, m, "a column of C");
                if (marker[c - 1] < i) {
                    marker[c - 1] = i;
                    if (!on_new(c)) return too_many(in_nnz, room, "the product");
                }
            }
        }
    }
    return {};
}

template <bool checked>
status rowptr_pass(index n, index m, index_in ap, index_in aj, index_in bp, index_in bj,
                   index_out cp)
{
    const std::uint64_t need = std::max<std::uint64_t>(rows_plus_one(n), 1);  // L >= 1 even for n < 0
    if (checked && static_cast<std::uint64_t>(cp.n) < need)
        return short_array(in_rowptr_a, cp.n, need, "rows", "n+1");
    if (checked && static_cast<std::uint64_t>(ap.n) < need)
        return short_array(in_rowptr_a, ap.n, need, "elements", "n+1");
    scratch marker;
    if (!marker.alloc({m})) return out_of_memory();
    index t = 1;  // position of the next entry of C
    status s = walk<checked>(
        n, m, ap, aj, bp, bj, marker.data(), cp.n, [&](index i) { cp.p[i - 1] = t; },
        [&](index) { t++; return true; });
    if (s) cp.p[cp.n - 1] = t;  // the total goes to the output's own last element
    return s;
}

template <bool checked>
status colidx_pass(index n, index m, index_in ap, index_in aj, index_in bp, index_in bj,
                   index_out cj)
{
    if (checked && static_cast<std::uint64_t>(ap.n) < rows_plus_one(n))
        return short_array(in_rowptr_a, ap.n, rows_plus_one(n), "elements", "n+1");
    scratch marker;
    if (!marker.alloc({m})) return out_of_memory();
    index pos = 0;  // entries of C stored so far
    return walk<checked>(
        n, m, ap, aj, bp, bj, marker.data(), cj.n, [](index) {},
        [&](index c) {
            if (checked && pos == cj.n) return false;
            cj.p[pos++] = c;
            return true;
        });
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
