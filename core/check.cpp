// check.cpp: a compressed-row layout checked in full (spk_check).
#include "check.h"

namespace spk {

namespace {

// Row i's tuples strictly increase: entry e against entry e-1, columns 1..k in turn.
bool before(const index* cj, index nnz, index k, index e)
{
    // Columns equal in both entries decide nothing and pass the choice to the next, so the first
    // column that differs orders the pair.
    for (index c = 0; c < k; c++) {
        const index x = cj[c * nnz + e - 1], y = cj[c * nnz + e];
        if (x != y) return x < y;
    }
    // Equal tuples are not in order, so a repeated index within a row is refused as unsorted.
    return false;
}

}  // namespace

// The checks build on each other: the row pointers are proved first, so that the sorted pass can
// use them as bounds into colidx.
status check_layout(const tensor_in& t, const layout_rules& r, const run_opts& opts)
{
    const index_in rp = t.rowptr, cj = t.colidx;
    const index nnz = t.nnz, k = r.k;
    if (r.nrows >= 0 && static_cast<std::uint64_t>(rp.n) != rows_plus_one(r.nrows))
        return refuse({.kind = fault::not_count, .input = rp.arg, .value = rp.n, .need = rows_plus_one(r.nrows),
                       .what = "nrows+1", .unit = "elements"});
    // An empty rowptr has to be refused before its first element is read.
    if (rp.n < 1) return short_array(rp.arg, 0, 1, "elements", "rows+1");
    if (rp.p[0] != 1)
        return refuse({.kind = fault::bad_pointer, .input = rp.arg, .at = 1, .value = rp.p[0], .lo = 1,
                       .what = "rows start at entry 1"});
    // rowptr[R+1]: non-decreasing, from 1 to nnz+1
    for (index i = 1; i < rp.n; i++) {
        // The mask hits once every poll_every rows only while poll_every is a power of two.
        if ((i & (poll_every - 1)) == 0 && stop_requested(opts, true)) return interrupted();
        if (rp.p[i] < rp.p[i - 1]) return decreasing(rp.arg, i + 1, rp.p[i], i, rp.p[i - 1]);
    }
    // With the start at 1 and no decrease, this end keeps every pointer in 1..nnz+1. For rows of 2
    // and 1 entries, rowptr is 1, 3, 4 and nnz is 3.
    if (rp.p[rp.n - 1] != nnz + 1)
        return refuse({.kind = fault::bad_pointer, .input = rp.arg, .at = rp.n, .value = rp.p[rp.n - 1],
                       .lo = nnz + 1, .what = "one past the entries of colidx"});
    if (r.extents.n > 0 && r.extents.n != k)
        return refuse({.kind = fault::not_count, .input = r.extents.arg, .value = r.extents.n,
                       .need = static_cast<std::uint64_t>(k), .what = "one per index column", .unit = "elements"});
    // colidx[nnz x k], column by column: 1..extent
    for (index c = 0; c < k; c++) {
        // -1 stands for no extent given: the indices are then held only to being at least 1.
        const index hi = r.extents.n > 0 ? r.extents.p[c] : -1;
        const index* col = cj.p + c * nnz;
        for (index e = 0; e < nnz; e++) {
            if ((e & (poll_every - 1)) == 0 && stop_requested(opts, true)) return interrupted();
            if (col[e] < 1 || (hi >= 0 && col[e] > hi))
                return refuse({.kind = fault::bad_index, .input = cj.arg, .other = static_cast<int>(c + 1),
                               .at = e + 1, .value = col[e], .hi = hi});
        }
    }
    if (r.sorted)
        for (index i = 1; i < rp.n; i++) {
            // Asked by rows here, not by entries, so one long row is compared without a stop.
            if ((i & (poll_every - 1)) == 0 && stop_requested(opts, true)) return interrupted();
            // A row with pointers 1 and 4 holds three entries, and e = 1, 2 compares the 0-based
            // pairs (0,1) and (1,2). Empty rows and rows of one entry give no pair, and the first
            // entry of a row is never compared with the row before.
            for (index e = rp.p[i - 1]; e < rp.p[i] - 1; e++)  // 0-based e-1, e within row i
                if (!before(cj.p, nnz, k, e))
                    return refuse({.kind = fault::unsorted, .input = cj.arg, .other = static_cast<int>(k), .at = e + 1,
                                   .lo = e, .hi = i});
        }
    if (r.vals_cols >= 0 && r.vals_cols != nnz)
        return refuse({.kind = fault::not_count, .input = t.vals.arg, .value = r.vals_cols,
                       .need = static_cast<std::uint64_t>(nnz), .what = "one per entry", .unit = "columns"});
    return {};
}

}  // namespace spk
