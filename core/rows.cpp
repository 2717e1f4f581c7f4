// rows.cpp: row gathers, diagonal scaling and block labels, each a run of block copies or fills.
#include "core/rows.h"

#include <algorithm>
#include <cstring>

namespace core {
namespace {

// Inputs of pickslice / reindex, by position in the call.
enum { in_rowptr = 1, in_colidx, in_vals, in_nrows, in_pick };
// Inputs of lscale / rscale and of spanlabel.
enum { in_a = 1, in_v };
enum { in_blkptr = 1, in_len };

// 1 <= x <= hi in one unsigned compare: x-1 wraps to a huge value for x < 1.
inline bool in_range(index x, index hi) { return static_cast<std::uint64_t>(x) - 1 < static_cast<std::uint64_t>(hi); }

// x*y for counts, or false when it does not fit; negative counts are 0.
inline bool count_of(index x, index y, index* xy)
{
    return !__builtin_mul_overflow(std::max<index>(x, 0), std::max<index>(y, 0), xy);
}

// Rows this far ahead in the list have their entries fetched; twice as far, their pointers.
constexpr index ahead = 8;

// The row gather, with the state count fixed at compile time when `states` > 0.
//
// A row's values, columns start .. start+len-1 of an S x Ev matrix, are one contiguous run of
// S*len doubles, so every row moves as k runs of len indices and one run of values.
//
// A list in random order makes every row a few cache misses; the loop hides them by fetching
// the pointers of row j+2*ahead and every line of the entries of row j+ahead before they are
// copied. Only addresses inside the arrays are fetched: the list entry and the row's range are
// tested first.
template <index states>
status gather(index n, index e, index k, index s, index_in rowptr, index_in colidx, value_in vals,
              index_in pick, index_out rowptr_out, index_out colidx_out, value_out vals_out)
{
    if (states > 0) s = states;
    n = std::max<index>(n, 0);
    if (static_cast<std::uint64_t>(rowptr_out.n) < rows_plus_one(n))
        return short_array(in_rowptr, rowptr_out.n, rows_plus_one(n), "rows", "n+1");
    if (pick.n < n) return short_array(in_pick, pick.n, static_cast<std::uint64_t>(n), "elements", "nrows");
    e = std::max<index>(e, 0);
    k = std::max<index>(k, 0);
    s = std::max<index>(s, 0);
    index ek = 0;
    if (!count_of(e, k, &ek) || colidx.n < ek)
        return short_array(in_colidx, colidx.n, static_cast<std::uint64_t>(e) * static_cast<std::uint64_t>(k),
                           "elements", "rows times columns");
    if (colidx_out.n < ek) return too_many(in_colidx, colidx_out.n / std::max<index>(k, 1), "the output");
    const index rows = std::max<index>(rowptr.n - 1, 0);
    const index ev = s > 0 ? vals.n / s : 0;          // entries in vals
    const index ev_out = s > 0 ? vals_out.n / s : 0;  // entries room in vals_out

    const index* ptr = rowptr.p;  // ptr[rows+1]: the source's row pointers
    const index* list = pick.p;   // list[n]: source rows in output order
    index* out = rowptr_out.p;    // out[n+1]: the result's row pointers
    index t = 1;                  // position of the next entry of the result
    out[0] = 1;
    for (index j = 0; j < n; j++) {
        if (j + 2 * ahead < n && in_range(list[j + 2 * ahead], rows))
            __builtin_prefetch(ptr + list[j + 2 * ahead] - 1);
        if (j + ahead < n && in_range(list[j + ahead], rows)) {
            const index lo = ptr[list[j + ahead] - 1], end = ptr[list[j + ahead]];  // its entries lo .. end-1
            if (lo < end && lo >= 1 && end - 1 <= e) {
                const index hi = end - 1;
                for (index c = 0; c < k; c++) {  // a run of a few entries spans one or two lines
                    __builtin_prefetch(colidx.p + c * e + lo - 1);
                    __builtin_prefetch(colidx.p + c * e + hi - 1);
                }
                if (s > 0 && hi <= ev) {
                    for (index q = (lo - 1) * s; q < hi * s; q += 8) __builtin_prefetch(vals.p + q);
                    __builtin_prefetch(vals.p + hi * s - 1);
                }
            }
        }
        const index r = list[j];
        if (!in_range(r, rows)) return bad_value(in_pick, j + 1, r, 1, rows, "a row of the source");
        const index start = ptr[r - 1], end = ptr[r];  // row r: entries start .. end-1
        if (end > start) {
            // The range is tested against colidx's rows even when k = 0: it bounds T.
            if (start < 1 || end - 1 > e) return bad_range(in_rowptr, r, start, end - 1, in_colidx, e);
            const index len = end - start;
            if (len > e - (t - 1)) return too_many(in_colidx, e, "the result");
            if (s > 0) {
                if (end - 1 > ev) return bad_range(in_rowptr, r, start, end - 1, in_vals, ev);
                if (len > ev_out - (t - 1)) return too_many(in_vals, ev_out, "the result");
                std::memcpy(vals_out.p + (t - 1) * s, vals.p + (start - 1) * s,
                            static_cast<std::size_t>(len * s) * sizeof(double));
            }
            for (index c = 0; c < k; c++)
                std::memcpy(colidx_out.p + c * e + t - 1, colidx.p + c * e + start - 1,
                            static_cast<std::size_t>(len) * sizeof(index));
            t += len;
        }
        out[j + 1] = t;
    }
    return {};
}

// The checks both scaling kernels share: A and C of m*n, v of at least `len` when C is not empty.
status check_scale(index m, index n, value_in a, value_in v, value_out c, index len, const char* what)
{
    index mn = 0;
    if (!count_of(m, n, &mn) || a.n < mn)
        return short_array(in_a, a.n, static_cast<std::uint64_t>(std::max<index>(m, 0)) *
                                          static_cast<std::uint64_t>(std::max<index>(n, 0)),
                           "elements", "rows times columns");
    if (c.n < mn) return too_many(in_a, c.n, "the output");
    if (mn > 0 && v.n < len) return short_array(in_v, v.n, static_cast<std::uint64_t>(len), "elements", what);
    return {};
}

}  // namespace

status gather_rows(index n, index e, index k, index s, index_in rowptr, index_in colidx,
                   value_in vals, index_in pick, index_out rowptr_out, index_out colidx_out,
                   value_out vals_out)
{
    return gather<0>(n, e, k, s, rowptr, colidx, vals, pick, rowptr_out, colidx_out, vals_out);
}

status gather_rows_single(index n, index e, index k, index_in rowptr, index_in colidx,
                          value_in vals, index_in pick, index_out rowptr_out,
                          index_out colidx_out, value_out vals_out)
{
    return gather<1>(n, e, k, 1, rowptr, colidx, vals, pick, rowptr_out, colidx_out, vals_out);
}

vector_shape check_vector_shape(index a, index b, index len)
{
    if (a > 1 && b > 1) return vector_shape::not_a_vector;
    if (a > 1 && a != len) return vector_shape::incompatible;
    if (a <= 1 && b > 1 && b != len) return vector_shape::incompatible;
    return vector_shape::accepted;
}

vector_shape check_scale_vector(index a, index b, index len, index a_elements)
{
    const vector_shape shape = check_vector_shape(a, b, len);
    if (shape != vector_shape::accepted) return shape;
    index values = 0;
    if (!count_of(a, b, &values) || values >= len) return shape;
    // Short: a single value for len > 1, or none at all; none is harmless only when A is empty.
    return values > 0 || a_elements > 0 ? vector_shape::incompatible : shape;
}

status scale_rows(index m, index n, value_in a, value_in v, value_out c)
{
    const status s = check_scale(m, n, a, v, c, m, "rows of A");
    if (!s) return s;
    const double* __restrict vp = v.p;  // vp[m]: the factor of every row
    for (index j = 0; j < n && m > 0; j++) {  // 0 x n holds nothing, however large n
        const double* __restrict aj = a.p + j * m;  // column j of A and of C
        double* __restrict cj = c.p + j * m;
        for (index i = 0; i < m; i++) cj[i] = aj[i] * vp[i];
    }
    return {};
}

status scale_columns(index m, index n, value_in a, value_in v, value_out c)
{
    const status s = check_scale(m, n, a, v, c, n, "columns of A");
    if (!s) return s;
    for (index j = 0; j < n && m > 0; j++) {  // an empty column reads no factor: v may be empty
        const double f = v.p[j];  // the factor of column j, loaded once
        const double* __restrict aj = a.p + j * m;
        double* __restrict cj = c.p + j * m;
        for (index i = 0; i < m; i++) cj[i] = aj[i] * f;
    }
    return {};
}

status label_spans(index rows, index ncols, index_in blkptr, index_out labels)
{
    rows = std::max<index>(rows, 0);
    ncols = std::max<index>(ncols, 0);
    index cells = 0;
    if (!count_of(rows, ncols, &cells) || blkptr.n < cells)
        return short_array(in_blkptr, blkptr.n, static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(ncols),
                           "elements", "rows times columns");
    for (index i = 0; i < rows && ncols > 1; i++)  // no blocks: nothing to walk, however many rows
        for (index c = 1; c < ncols; c++) {
            const index lo = blkptr.p[(c - 1) * rows + i], end = blkptr.p[c * rows + i];  // lo .. end-1
            if (end <= lo) continue;
            if (lo < 1 || end - 1 > labels.n) return bad_range(in_blkptr, i + 1, lo, end - 1, in_len, labels.n);
            std::fill_n(labels.p + lo - 1, end - lo, c);
        }
    return {};
}

}  // namespace core
