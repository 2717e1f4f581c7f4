// rows.cpp: row gathers, diagonal scaling and block labels, each a run of block copies or fills.
#include "core/rows.h"

#include <algorithm>
#include <cstring>

#include "core/ahead.h"

namespace core {
namespace {

// Rows this far ahead in the list have their entries fetched; twice as far, their pointers.
constexpr index ahead = 8;

// The row gather, with the state count fixed at compile time when `states` > 0.
//
// A row's values, columns start .. start+len-1 of an S x Ev matrix, are one contiguous run of
// S*len doubles, so every row moves as k runs of len indices and one run of values.
//
// A list in random order makes every row a few cache misses; the loop hides them by fetching
// the pointers of row j+2*ahead and every line of the entries of row j+ahead before they are
// copied.
template <index states>
status gather(const tensor_in& src, index_in pick, index n, const tensor_out& dst)
{
    if (status st = gather_rows_check(src, pick, n, {dst.rowptr.n, dst.rowptr.arg}); !st) return st;
    n = std::max<index>(n, 0);
    const index e = src.nnz, k = src.k(), s = states > 0 ? states : src.states;
    index room = 0;  // dst.colidx must hold k columns of dst.nnz
    if (mul_overflow(dst.nnz, k, &room) || dst.colidx.n < room)
        return too_many(dst.colidx.arg, dst.colidx.n / std::max<index>(k, 1), "the output");
    const index rows = src.rows();
    const index ev = s > 0 ? src.vals.n / s : 0;      // entries in vals
    const index ev_out = s > 0 ? dst.vals.n / s : 0;  // entries room in dst.vals

    const index* ptr = src.rowptr.p;  // ptr[rows+1]: the source's row pointers
    const index* colidx = src.colidx.p;
    const double* vals = src.vals.p;
    const index* list = pick.p;       // list[n]: source rows in output order
    index* out = dst.rowptr.p;        // out[n+1]: the result's row pointers
    index t = 1;                      // position of the next entry of the result
    out[0] = 1;
    for (index j = 0; j < n; j++) {
        fetch_pointers(list, n, j + 2 * ahead, rows, ptr);
        index lo = 0, end = 0;
        if (fetched_range(list, n, j + ahead, rows, ptr, e, &lo, &end)) {
            const index hi = end - 1;
            for (index c = 0; c < k; c++) {  // a run of a few entries spans one or two lines
                CORE_PREFETCH(colidx + c * e + lo - 1);
                CORE_PREFETCH(colidx + c * e + hi - 1);
            }
            if (s > 0 && hi <= ev) {
                for (index q = (lo - 1) * s; q < hi * s; q += 8) CORE_PREFETCH(vals + q);
                CORE_PREFETCH(vals + hi * s - 1);
            }
        }
        const index r = list[j];
        const index start = ptr[r - 1], stop = ptr[r];  // row r: entries start .. stop-1
        if (stop > start) {
            // The range is tested against colidx's rows even when k = 0: it bounds T.
            if (start < 1 || stop - 1 > e) return bad_range(src.rowptr.arg, r, start, stop - 1, src.colidx.arg, e);
            const index len = stop - start;
            if (len > dst.nnz - (t - 1)) return too_many(dst.colidx.arg, dst.nnz, "the result");
            if (s > 0) {
                if (stop - 1 > ev) return bad_range(src.rowptr.arg, r, start, stop - 1, src.vals.arg, ev);
                if (len > ev_out - (t - 1)) return too_many(dst.vals.arg, ev_out, "the result");
                std::memcpy(dst.vals.p + (t - 1) * s, vals + (start - 1) * s,
                            static_cast<std::size_t>(len * s) * sizeof(double));
            }
            for (index c = 0; c < k; c++)
                std::memcpy(dst.colidx.p + c * dst.nnz + t - 1, colidx + c * e + start - 1,
                            static_cast<std::size_t>(len) * sizeof(index));
            t += len;
        }
        out[j + 1] = t;
    }
    return {};
}

// The checks both scalings share: C as large as A, v of at least len when A is not empty.
status check_scale(const dense_in& a, value_in v, value_out c, index len, const char* what)
{
    if (c.n < a.a.n) return too_many(c.arg, c.n, "the output");
    if (a.a.n > 0 && v.n < len) return short_array(v.arg, v.n, static_cast<std::uint64_t>(len), "elements", what);
    return {};
}

}  // namespace

status gather_rows_check(const tensor_in& src, index_in pick, index n, size_arg rows_out)
{
    n = std::max<index>(n, 0);
    if (static_cast<std::uint64_t>(rows_out.v) < rows_plus_one(n))
        return short_array(rows_out.arg, rows_out.v, rows_plus_one(n), "rows", "n+1");
    if (pick.n < n) return short_array(pick.arg, pick.n, static_cast<std::uint64_t>(n), "elements", "nrows");
    for (index j = 0; j < n; j++)
        if (!in_range(pick.p[j], src.rows()))
            return bad_value(pick.arg, j + 1, pick.p[j], 1, src.rows(), "a row of the source");
    return {};
}

status gather_rows(const tensor_in& src, index_in pick, index n, const tensor_out& dst)
{
    // One state: a row's values are one short run whose length the compiler knows per entry.
    return src.states == 1 ? gather<1>(src, pick, n, dst) : gather<0>(src, pick, n, dst);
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
    index values = 0;  // negative counts are 0
    if (mul_overflow(std::max<index>(a, 0), std::max<index>(b, 0), &values) || values >= len) return shape;
    // Short: a single value for len > 1, or none at all; none is harmless only when A is empty.
    return values > 0 || a_elements > 0 ? vector_shape::incompatible : shape;
}

status scale_rows(const dense_in& a, value_in v, value_out c)
{
    const index m = a.m, n = a.n;
    const status s = check_scale(a, v, c, m, "rows of A");
    if (!s) return s;
    const double* CORE_RESTRICT vp = v.p;  // vp[m]: the factor of every row
    for (index j = 0; j < n && m > 0; j++) {  // 0 x n holds nothing, however large n
        const double* CORE_RESTRICT aj = a.a.p + j * m;  // column j of A and of C
        double* CORE_RESTRICT cj = c.p + j * m;
        for (index i = 0; i < m; i++) cj[i] = aj[i] * vp[i];
    }
    return {};
}

status scale_columns(const dense_in& a, value_in v, value_out c)
{
    const index m = a.m, n = a.n;
    const status s = check_scale(a, v, c, n, "columns of A");
    if (!s) return s;
    for (index j = 0; j < n && m > 0; j++) {  // an empty column reads no factor: v may be empty
        const double f = v.p[j];  // the factor of column j, loaded once
        const double* CORE_RESTRICT aj = a.a.p + j * m;
        double* CORE_RESTRICT cj = c.p + j * m;
        for (index i = 0; i < m; i++) cj[i] = aj[i] * f;
    }
    return {};
}

status label_spans(const grid_in& blk, index_out labels)
{
    const index rows = blk.rows, nblk = blk.nblk;
    const index* ptr = blk.blkptr.p;  // ptr[rows x (nblk+1)]
    for (index i = 0; i < rows && nblk > 0; i++)  // no blocks: nothing to walk, however many rows
        for (index c = 1; c <= nblk; c++) {
            const index lo = ptr[(c - 1) * rows + i], end = ptr[c * rows + i];  // lo .. end-1
            if (end <= lo) continue;
            if (lo < 1 || end - 1 > labels.n)
                return bad_range(blk.blkptr.arg, i + 1, lo, end - 1, labels.arg, labels.n);
            std::fill_n(labels.p + lo - 1, end - lo, c);
        }
    return {};
}

}  // namespace core
